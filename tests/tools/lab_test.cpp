// The network lab end to end: the fake-iad program in the lab's iad namespace, the lab client
// in its pc namespace talking to both IAD addresses, and nothing left behind however the lab
// ends. Needs root; packets stay inside the namespaces the lab makes.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "needs_root.h"
#include "tools/fake_iad/transcript.h"

extern char** environ;

namespace {

// One run of tools/netns-lab.sh with its standard output on a pipe.
struct Lab {
    pid_t pid = -1;
    int out = -1;
    std::string output;

    void Start(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        static std::string script = NETNS_LAB;
        argv.push_back(script.data());
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
    }

    // Reads until `text` has come or the output ends; false after ten seconds without it.
    bool ReadUntil(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text.empty() || output.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{out, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0)
                return text.empty();
            output.append(buffer, n);
        }
        return true;
    }
    // The output to its end: every process that inherited it has gone.
    bool ReadToEnd() { return ReadUntil(""); }

    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The namespace names the command printed on its "ns" line.
    std::vector<std::string> Namespaces() const {
        std::istringstream in(output.substr(output.find("ns ") + 3));
        std::string pc, iad;
        in >> pc >> iad;
        return {pc, iad};
    }

    ~Lab() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
};

bool NamespaceExists(const std::string& name) {
    return !name.empty() && access(("/run/netns/" + name).c_str(), F_OK) == 0;
}

class LabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        NEEDS_ROOT("the lab");
        if (std::system("ip netns list >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ip netns does not work here";
        setenv("FAKE_IAD", FAKE_IAD_PATH, 1);
        char pattern[] = "/tmp/lab-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override {
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    std::string dir;
};

// Two labs at once, each with the client logging in across both addresses and pinging them.
TEST_F(LabTest, ParallelLabsReachBothAddressesAndLeaveNothing) {
    const std::string scenario = dir + "/login.scn";
    std::ofstream(scenario) << "send \"\\r\\nLogin name:\"\nexpect \"root\\r\\n\"\nclose\n"
                               "connection\nsend \"password:\"\nexpect \"pelko\\r\\n\"\nclose\n";
    const std::string command =
        "echo \"ns $LAB_PC_NS $LAB_IAD_NS\" &&"
        " \"$1\" 192.168.100.1 23 await:name: 'send:root\\r\\n' end >/dev/null &&"
        " \"$1\" 1.1.1.1 23 await:password: 'send:pelko\\r\\n' end >/dev/null &&"
        " ping -c1 -W1 192.168.100.1 >/dev/null && ping -c1 -W1 1.1.1.1 >/dev/null &&"
        " echo reached";
    Lab labs[2];
    for (int i = 0; i < 2; ++i)
        labs[i].Start({"--scenario", scenario, "--transcript",
                       dir + "/transcript" + std::to_string(i), "--", "sh", "-c", command, "sh",
                       LAB_CLIENT_PATH});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(labs[i].ReadToEnd());
        EXPECT_EQ(labs[i].Wait(), 0) << labs[i].output;
        EXPECT_NE(labs[i].output.find("reached"), std::string::npos) << labs[i].output;
        for (const auto& ns : labs[i].Namespaces())
            EXPECT_FALSE(NamespaceExists(ns)) << ns;

        std::string error;
        auto logs = fakeiad::ParseTranscriptFile(dir + "/transcript" + std::to_string(i), &error);
        ASSERT_TRUE(logs) << error;
        ASSERT_EQ(logs->size(), 2u);
        EXPECT_EQ((*logs)[0].localAddress, "192.168.100.1");
        EXPECT_EQ((*logs)[0].localPort, 23);
        EXPECT_EQ((*logs)[0].received, "root\r\n");
        EXPECT_EQ((*logs)[1].localAddress, "1.1.1.1");
        EXPECT_EQ((*logs)[1].received, "pelko\r\n");
    }
    EXPECT_NE(labs[0].Namespaces(), labs[1].Namespaces());
}

// A lab stopped while its command runs still removes the namespaces and every process in them,
// and the fake IAD still writes its transcript.
TEST_F(LabTest, TerminationTearsEverythingDown) {
    const std::string scenario = dir + "/silent.scn", transcript = dir + "/transcript";
    std::ofstream(scenario) << "silence\n";
    Lab lab;
    lab.Start({"--scenario", scenario, "--transcript", transcript, "--", "sh", "-c",
               "echo \"ns $LAB_PC_NS $LAB_IAD_NS\"; exec sleep 60"});
    ASSERT_TRUE(lab.ReadUntil("\n"));
    auto names = lab.Namespaces();
    EXPECT_TRUE(NamespaceExists(names[0]) && NamespaceExists(names[1]));
    kill(lab.pid, SIGTERM);
    EXPECT_TRUE(lab.ReadToEnd()) << "a process of the lab outlived it";
    EXPECT_EQ(lab.Wait(), 143);
    for (const auto& ns : names)
        EXPECT_FALSE(NamespaceExists(ns)) << ns;
    EXPECT_EQ(access(transcript.c_str(), F_OK), 0);
}

// A lab killed outright cannot clean up after itself: its namespaces, the processes in them
// and its work directory stay until the next start of a lab, which removes them. A lab that
// still runs is left alone.
TEST_F(LabTest, TheNextStartSweepsAKilledLabAndSparesARunningOne) {
    const std::string scenario = dir + "/silent.scn";
    std::ofstream(scenario) << "silence\n";
    const std::vector<std::string> args = {
        "--scenario",
        scenario,
        "--",
        "sh",
        "-c",
        "echo \"ns $LAB_PC_NS $LAB_IAD_NS $(dirname \"$LAB_TRANSCRIPT\") .\"; exec sleep 60"};
    Lab killed, running;
    killed.Start(args);
    running.Start(args);
    ASSERT_TRUE(killed.ReadUntil(" .\n"));
    ASSERT_TRUE(running.ReadUntil(" .\n"));
    const std::vector<std::string> left = killed.Namespaces();
    std::istringstream line(killed.output.substr(killed.output.find("ns ") + 3));
    std::string pc, iad, work;
    line >> pc >> iad >> work;
    ASSERT_EQ(access(work.c_str(), F_OK), 0) << work;
    kill(killed.pid, SIGKILL);
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);

    Lab next;
    next.Start({"--no-iad", "--", "true"});
    ASSERT_TRUE(next.ReadToEnd());
    EXPECT_EQ(next.Wait(), 0);
    for (const auto& ns : left) {
        EXPECT_FALSE(NamespaceExists(ns)) << ns;
        if (NamespaceExists(ns))  // so that a failed sweep leaves nothing running either
            [[maybe_unused]]
            int ignored = std::system(
                ("ip netns pids " + ns + " | xargs -r kill -KILL; ip netns del " + ns).c_str());
    }
    EXPECT_NE(access(work.c_str(), F_OK), 0) << work;
    EXPECT_TRUE(killed.ReadToEnd()) << "a process of the killed lab outlived the sweep";
    for (const auto& ns : running.Namespaces())
        EXPECT_TRUE(NamespaceExists(ns)) << ns;
}

}  // namespace
