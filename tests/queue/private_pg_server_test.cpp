// The tests' private server goes away with its test, however the test ends: a test process
// killed outright leaves no server running and no folder behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "private_pg_server.h"

namespace {

// Any process whose command line names `dir`.
bool ProcessNames(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "cmdline");
        const std::string line(std::istreambuf_iterator<char>(file), {});
        if (line.find(dir) != std::string::npos)
            return true;
    }
    return false;
}

// Run by the test below in a process of its own: a server, then the hardest end.
TEST(PrivatePgServerCrash, DISABLED_StartsAServerAndIsKilled) {
    PrivatePgServer server;
    std::string why;
    ASSERT_TRUE(server.Init(&why) && server.Start(&why)) << why;
    std::cout << "DIR=" << server.Dir() << std::endl;
    raise(SIGKILL);
}

TEST(PrivatePgServerCrash, AKilledTestLeavesNoServerAndNoFolder) {
    if (const std::string cannot = PrivatePgServer::CannotRun(); !cannot.empty())
        GTEST_SKIP() << cannot;
    QProcess test;
    test.start("/proc/self/exe", {"--gtest_also_run_disabled_tests",
                                  "--gtest_filter=PrivatePgServerCrash.DISABLED_*"});
    ASSERT_TRUE(test.waitForFinished(60000));
    EXPECT_EQ(test.exitStatus(), QProcess::CrashExit);
    const std::string output = test.readAllStandardOutput().toStdString();
    const size_t at = output.find("DIR=");
    ASSERT_NE(at, std::string::npos) << output;
    const std::string dir = output.substr(at + 4, output.find('\n', at) - at - 4);
    ASSERT_FALSE(dir.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((std::filesystem::exists(dir) || ProcessNames(dir)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the keeper's clean-up
    EXPECT_FALSE(std::filesystem::exists(dir)) << dir;
    EXPECT_FALSE(ProcessNames(dir)) << "a process of " << dir << " is still running";
}

}  // namespace
