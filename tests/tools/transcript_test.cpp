// The transcript file, and the fake-iad program that writes it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/tools/posix_client.h"
#include "tools/fake_iad/transcript.h"

// Tests the transcript format in memory first, by formatting and parsing logs, and then through
// the real fake-iad program, run as a child process with a scenario file and its output on a pipe.
// The fixture holds one child at a time: Start launches it and learns its port, Wait collects its
// exit status, and ReadTranscript parses the file it wrote. The tests read the transcript only
// after Wait, when the program can no longer be writing it.
extern char** environ;

namespace {

using namespace std::string_literals;
using fakeiad::ConnectionLog;

// A field added to ConnectionLog needs a comparison here too, or the round trip passes without
// checking it. The sizes are compared first because the loop indexes b by the length of a.
bool SameLogs(const std::vector<ConnectionLog>& a, const std::vector<ConnectionLog>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].localAddress != b[i].localAddress || a[i].localPort != b[i].localPort ||
            a[i].received != b[i].received || a[i].closedByPeer != b[i].closedByPeer)
            return false;
    return true;
}

TEST(TranscriptTest, ReadsBackEveryByteAndFlag) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::vector<ConnectionLog> logs = {{"192.168.100.1", 23, all + "\r\n", true},
                                       {"1.1.1.1", 65535, "", false}};
    std::string error;
    auto back = fakeiad::ParseTranscript(fakeiad::FormatTranscript(logs), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(SameLogs(*back, logs));
}

TEST(TranscriptTest, RejectsDamagedFiles) {
    const std::pair<const char*, const char*> cases[] = {
        {"connection 0 1.1.1.1:23 peer-closed=yes\n", "line 1: connection without its"},
        {"connection 1 1.1.1.1:23 peer-closed=no\n\"\"\n", "line 1: connection 0 expected"},
        {"connection 0 1.1.1.1:23 peer-closed=maybe\n\"\"\n", "line 1: expected 'connection"},
        {"connection 0 1.1.1.1:23 peer-closed=no\n\"ab\n", "line 2: unterminated string"},
        {"connection 0 1.1.1.1:23 peer-closed=no\n\"ab\" x\n", "line 2: unexpected text"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(fakeiad::ParseTranscript(text, &error)) << text;
        // With position 0, rfind matches only at the very start, so the error must begin with the
        // message and may go on after it.
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
}

// Runs the fake-iad program on a loopback port of the kernel's choosing.
class FakeIadProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/fake-iad-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override {
        // Wait sets pid_ back to -1, so only a child not yet reaped is killed here; a reaped
        // number could already belong to another process.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
        // rmdir removes only an empty directory, so both files go first. Either may be absent, and
        // the results are ignored.
        std::remove(Transcript().c_str());
        std::remove((dir_ + "/scenario").c_str());
        rmdir(dir_.c_str());
    }

    std::string Transcript() const { return dir_ + "/transcript"; }

    // Starts the program and returns the port it announced.
    uint16_t Start(const std::string& scenario) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program starts.
        std::ofstream(dir_ + "/scenario") << scenario;
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::string scenarioPath = dir_ + "/scenario", transcript = Transcript();
        const char* argv[] = {FAKE_IAD_PATH, "--scenario",   scenarioPath.c_str(), "--listen",
                              "127.0.0.1:0", "--transcript", transcript.c_str(),   nullptr};
        EXPECT_EQ(
            posix_spawn(&pid_, FAKE_IAD_PATH, &actions, nullptr, const_cast<char**>(argv), environ),
            0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end must go, or the read loop below would wait forever if
        // the child died before its announcement.
        close(pipeFds[1]);
        out_ = pipeFds[0];
        // Readiness is the announcement line, read as it comes.
        std::string line;
        char c;
        // Reading byte by byte takes nothing past the newline. End of output stops the loop too,
        // and the check below then fails and shows what came.
        while (read(out_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        unsigned port = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "listening on 127.0.0.1:%u", &port), 1) << line;
        return static_cast<uint16_t>(port);
    }

    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // Death by a signal gives -1, which matches neither of the exit codes the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<ConnectionLog> ReadTranscript() {
        std::string error;
        auto logs = fakeiad::ParseTranscriptFile(Transcript(), &error);
        EXPECT_TRUE(logs) << error;
        // A failed parse yields an empty list, so callers assert the size before they index.
        return logs.value_or(std::vector<ConnectionLog>{});
    }

    std::string dir_;
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST_F(FakeIadProgramTest, ExitsWhenTheScenarioIsDoneAndKeepsTheTranscript) {
    uint16_t port = Start(
        "send \"name:\"\nexpect \"root\\r\\n\"\nclose\n"
        "connection\nexpect \"\\xFF\\0\"\nreset\n");
    // One client after the other, in the order of the scenario's connections. The s suffix keeps
    // the NUL in the second text, which would otherwise be one byte long.
    for (const std::string& bytes : {"root\r\n"s, "\xFF\0"s}) {
        PosixClient client;
        ASSERT_EQ(client.Connect("127.0.0.1", port), 0);
        ASSERT_TRUE(client.Send(bytes));
        // The first connection ends by close and the second by reset, so either ending will do;
        // Open would mean the stream had not ended.
        EXPECT_NE(client.ReadToEnd(), PosixClient::End::Open);
    }
    EXPECT_EQ(Wait(), 0);
    auto logs = ReadTranscript();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].received, "root\r\n");
    EXPECT_EQ(logs[0].localAddress, "127.0.0.1");
    EXPECT_EQ(logs[0].localPort, port);
    EXPECT_EQ(logs[1].received, "\xFF\0"s);
}

TEST_F(FakeIadProgramTest, TerminationWritesWhatAnOpenConnectionSent) {
    uint16_t port = Start("expect \"enable\\r\\n\"\nsend \"IAD#\"\n");
    PosixClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(client.Send("enable\r\n"));
    ASSERT_TRUE(client.Await("IAD#"));
    ASSERT_TRUE(client.Send("configure terminal\r\n"));
    // The signal follows the send at once and no step is left to expect these bytes, yet they must
    // still reach the transcript.
    kill(pid_, SIGTERM);
    EXPECT_EQ(Wait(), 2);  // stopped before the peer went away
    auto logs = ReadTranscript();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].received, "enable\r\nconfigure terminal\r\n");
    EXPECT_FALSE(logs[0].closedByPeer);
}

}  // namespace
