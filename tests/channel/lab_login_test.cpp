// The channel with its real addresses, inside the network lab: the first address stays
// silent, the login falls back to the second. Needs root; nothing leaves the lab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/fake_iad/transcript.h"

namespace {

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

}  // namespace

TEST(ChannelLab, SilentFirstAddressFallsBackToTheSecondWithTheRealAddresses) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    QTemporaryDir dir;
    const std::string scenario = dir.path().toStdString() + "/fallback.scn";
    const std::string transcript = dir.path().toStdString() + "/transcript.txt";
    std::ofstream(scenario) << R"(# 192.168.100.1 accepts and stays silent
silence
connection
send "\r\nLogin name:"
expect "root\r\n"
send "password:"
expect "pelko\r\n"
send "\r\nIAD>"
expect "enable\r\n"
send "enable\r\nIAD#"
expect "configure terminal\r\n"
send "configure terminal\r\nIAD(config)#"
expect "undo alarm output all\r\n"
)";
    int status = -1;
    std::string output =
        RunCommand(std::string("FAKE_IAD=") + FAKE_IAD_PATH + " " + NETNS_LAB + " --scenario " +
                       scenario + " --transcript " + transcript + " -- " + PROBE_PATH,
                   &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("result=Opened address=1.1.1.1"), std::string::npos) << output;
    EXPECT_EQ(output.find("message|"), std::string::npos) << output;

    std::string error;
    auto logs = fakeiad::ParseTranscriptFile(transcript, &error);
    ASSERT_TRUE(logs) << error;
    ASSERT_EQ(logs->size(), 2u);
    EXPECT_EQ((*logs)[0].localAddress, "192.168.100.1");
    EXPECT_EQ((*logs)[0].received, "");
    EXPECT_EQ((*logs)[1].localAddress, "1.1.1.1");
    EXPECT_EQ((*logs)[1].received,
              "root\r\npelko\r\nenable\r\nconfigure terminal\r\nundo alarm output all\r\n");
}
