#include "cli/journal_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "cli/prefixed_stream.h"

namespace {

// Steps that say something went wrong: the run, a port, the log or a device's dialogue.
// "busy" ends a run before its first device: another copy, or a port another batch holds.
constexpr std::array<std::string_view, 9> kErrorSteps{
    "refused",        "not-taken", "resync-failed", "log-failed",    "port-failed",
    "monitor-socket", "agreement", "busy",          "socket-library"};
// Steps that need a look: a device that may be half-configured, a file others can read, a
// transcript not written, a computer off the IAD's network.
constexpr std::array<std::string_view, 5> kWarningSteps{"warning", "stopping-now", "interrupted",
                                                        "transcript", "no-address"};
// A batch's stop, asked for or come about.
constexpr std::array<std::string_view, 2> kNoticeSteps{"stopping", "stopped"};

bool g_prefixes = false;

template <size_t N>
bool Holds(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A decimal number that fills all of `text`.
bool ReadNumber(std::string_view text, unsigned long long& value) {
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const unsigned long long next = value * 10 + static_cast<unsigned>(c - '0');
        if (next / 10 != value)
            return false;  // overflow
        value = next;
    }
    return true;
}

}  // namespace

std::string JournalPrefix(JournalPriority priority) {
    return "<" + std::to_string(static_cast<int>(priority)) + ">";
}

std::string JournalLine(JournalPriority priority, std::string_view line) {
    return JournalPrefix(priority) + std::string(line);
}

bool NamesJournalStream(const char* journalStream, dev_t device, ino_t inode) {
    if (!journalStream)
        return false;
    const std::string_view value(journalStream);
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return false;
    unsigned long long dev = 0;
    unsigned long long ino = 0;
    return ReadNumber(value.substr(0, colon), dev) && ReadNumber(value.substr(colon + 1), ino) &&
           dev == static_cast<unsigned long long>(device) &&
           ino == static_cast<unsigned long long>(inode);
}

bool IsJournalStream(int fd) {
    const char* value = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    return value && fstat(fd, &st) == 0 && NamesJournalStream(value, st.st_dev, st.st_ino);
}

void UseJournalPrefixes(bool use) {
    g_prefixes = use;
}

bool JournalPrefixes() {
    return g_prefixes;
}

const char* StderrPrefix(JournalPriority priority) {
    if (!g_prefixes)
        return "";
    switch (priority) {
        case JournalPriority::Error:
            return "<3>";
        case JournalPriority::Warning:
            return "<4>";
        case JournalPriority::Notice:
            return "<5>";
        case JournalPriority::Info:
            return "<6>";
        case JournalPriority::Debug:
            break;
    }
    return "<7>";
}

std::string StderrLines(JournalPriority priority, std::string_view text) {
    bool atLineStart = true;
    return PrefixLines(text, StderrPrefix(priority), atLineStart);
}

JournalPriority StepPriority(std::string_view step, bool detail) {
    if (Holds(kErrorSteps, step))
        return JournalPriority::Error;
    if (Holds(kWarningSteps, step))
        return JournalPriority::Warning;
    if (Holds(kNoticeSteps, step))
        return JournalPriority::Notice;
    return detail ? JournalPriority::Debug : JournalPriority::Info;
}

JournalPriority ResultPriority(std::string_view result) {
    if (result == "configured")
        return JournalPriority::Info;
    if (result == "interrupted")
        return JournalPriority::Warning;
    return JournalPriority::Error;
}
