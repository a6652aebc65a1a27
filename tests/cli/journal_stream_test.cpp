// The journal's priorities: when standard error is the journal's stream, and which priority
// each kind of line gets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/journal_stream.h"
#include "cli/progress.h"
#include "stream_text.h"

TEST(JournalStream, NamesOnlyTheStreamOfItsDeviceAndInode) {
    struct Case {
        const char* value;
        bool names;
    };
    // The stream of device 2049, inode 77.
    const std::vector<Case> cases{
        {"2049:77", true},
        {"2049:78", false},   // another stream of the journal
        {"2048:77", false},   // the same inode on another device
        {"2049:77x", false},  // not a number
        {"2049:", false},
        {":77", false},
        {"2049", false},
        {"", false},
        {" 2049:77", false},
        {"-2049:77", false},
        {"99999999999999999999999:77", false},  // past 64 bits
        {nullptr, false},                       // not a service's
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamesJournalStream(c.value, 2049, 77), c.names) << (c.value ? c.value : "unset");
}

// The check looks at the descriptor itself: a stream inherited by a process whose standard
// error now goes elsewhere is not the journal's.
TEST(JournalStream, IsTheDescriptorThatTheVariableNames) {
    FILE* journal = std::tmpfile();
    FILE* other = std::tmpfile();
    ASSERT_TRUE(journal && other);
    struct stat st {};
    ASSERT_EQ(fstat(fileno(journal), &st), 0);
    const std::string value = std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                              std::to_string(static_cast<unsigned long long>(st.st_ino));
    ASSERT_EQ(setenv("JOURNAL_STREAM", value.c_str(), 1), 0);
    EXPECT_TRUE(IsJournalStream(fileno(journal)));
    EXPECT_FALSE(IsJournalStream(fileno(other)));
    EXPECT_FALSE(IsJournalStream(-1));
    unsetenv("JOURNAL_STREAM");
    EXPECT_FALSE(IsJournalStream(fileno(journal)));
    std::fclose(journal);
    std::fclose(other);
}

TEST(JournalStream, PrefixesALineWithItsPriority) {
    EXPECT_EQ(JournalPrefix(JournalPriority::Error), "<3>");
    EXPECT_EQ(JournalPrefix(JournalPriority::Warning), "<4>");
    EXPECT_EQ(JournalPrefix(JournalPriority::Info), "<6>");
    EXPECT_EQ(JournalPrefix(JournalPriority::Debug), "<7>");
    EXPECT_EQ(JournalLine(JournalPriority::Error, "tarnvex-mini-cli: [usb0] port-failed"),
              "<3>tarnvex-mini-cli: [usb0] port-failed");
}

// `journalctl -p err` shows what went wrong and nothing of a run that went well.
TEST(JournalStream, GivesFailuresErrorsAndProgressInfo) {
    struct Case {
        std::string step;
        bool detail;
        JournalPriority priority;
    };
    using P = JournalPriority;
    const std::vector<Case> cases{
        {"refused", false, P::Error},        {"port-failed", false, P::Error},
        {"log-failed", false, P::Error},     {"monitor-socket", false, P::Error},
        {"not-taken", false, P::Error},      {"resync-failed", false, P::Error},
        {"agreement", false, P::Error},      {"warning", false, P::Warning},
        {"stopping-now", false, P::Warning}, {"interrupted", false, P::Warning},
        {"connecting", false, P::Info},      {"found", false, P::Info},
        {"waiting", false, P::Info},         {"summary", false, P::Info},
        {"stopping", false, P::Notice},      {"stopped", false, P::Notice},
        {"busy", false, P::Error},           {"transcript", false, P::Warning},
        {"no-address", false, P::Warning},   {"command", true, P::Debug},
        {"received", true, P::Debug},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepPriority(c.step, c.detail), c.priority) << c.step;
    // Being a detail does not hide a failure.
    EXPECT_EQ(StepPriority("port-failed", true), P::Error);
}

TEST(JournalStream, GivesEachResultWordItsPriority) {
    using P = JournalPriority;
    EXPECT_EQ(ResultPriority("configured"), P::Info);
    EXPECT_EQ(ResultPriority("interrupted"), P::Warning);
    for (const char* word : {"said-no", "no-reply", "hung-up", "link-lost", "no-iad",
                             "refused-login", "busy", "failed", "a-word-of-later"})
        EXPECT_EQ(ResultPriority(word), P::Error) << word;
}

namespace {

// Standard error into a file while it lives, for a look at what the lines for people became.
class CapturedStderr {
  public:
    CapturedStderr() : m_file(std::tmpfile()), m_saved(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~CapturedStderr() {
        Restore();
        std::fclose(m_file);
    }
    std::string Text() {
        Restore();
        return StreamText(m_file);
    }

  private:
    void Restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    FILE* m_file;
    int m_saved;
};

}  // namespace

TEST(JournalStream, PrefixesEveryLineOnlyWhileStandardErrorIsTheJournal) {
    EXPECT_STREQ(StderrPrefix(JournalPriority::Error), "");
    EXPECT_EQ(StderrLines(JournalPriority::Warning, "a\nb\n"), "a\nb\n");
    UseJournalPrefixes(true);
    EXPECT_STREQ(StderrPrefix(JournalPriority::Notice), "<5>");
    EXPECT_EQ(StderrLines(JournalPriority::Warning, "a\nb\n"), "<4>a\n<4>b\n");
    EXPECT_EQ(StderrLines(JournalPriority::Info, "usage\n  more"), "<6>usage\n<6>  more");
    UseJournalPrefixes(false);
}

// A run's lines for people say their priority; standard output, where a script reads the
// result line, stays as it is.
TEST(JournalStream, GivesTheProgressLinesOnStandardErrorTheirPriorities) {
    FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    std::string err;
    {
        CapturedStderr captured;
        UseJournalPrefixes(true);
        Progress progress(false, Progress::Verbosity::Verbose, stderr, out);
        progress.Step("waiting", "row 1 of 2 (dhcp): waiting for an IAD");
        progress.Step("refused", "cannot read the batch file b.csv", {}, Progress::Weight::Result);
        progress.Step("command", "sent \"ipaddress dhcp\"", {}, Progress::Weight::Detail);
        progress.Received("[Y|N]:");
        progress.Message(0, "The IAD is managed by someone else now.", "message", {},
                         Progress::Weight::Step, JournalPriority::Error);
        progress.Result("row 2: busy: The IAD is managed by someone else now.",
                        {{"result", "busy"}});
        UseJournalPrefixes(false);
        progress.Step("summary", "summary: 1 configured, 1 failed, of 2 rows");
        err = captured.Text();
    }
    EXPECT_EQ(err,
              "<6>tarnvex-mini-cli: row 1 of 2 (dhcp): waiting for an IAD\n"
              "<3>tarnvex-mini-cli: cannot read the batch file b.csv\n"
              "<7>tarnvex-mini-cli: sent \"ipaddress dhcp\"\n"
              "<7>tarnvex-mini-cli: < [Y|N]:\n"
              "<3>tarnvex-mini-cli: The IAD is managed by someone else now.\n"
              "tarnvex-mini-cli: summary: 1 configured, 1 failed, of 2 rows\n");
    EXPECT_EQ(StreamText(out),
              "tarnvex-mini-cli: row 2: busy: The IAD is managed by someone else now.\n");
    std::fclose(out);
}
