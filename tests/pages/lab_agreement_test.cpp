// The agreement page with its real addresses, inside the network lab: the first press finds
// both addresses silent, the second logs in at the first address. Needs root; nothing leaves
// the lab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "res/string_table.h"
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

TEST(AgreementLab, NoIadThenASecondPressOpensTheChannel) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    QTemporaryDir dir;
    const std::string scenario = dir.path().toStdString() + "/agreement.scn";
    const std::string transcript = dir.path().toStdString() + "/transcript.txt";
    std::ofstream(scenario) << R"(# first press: both addresses accept and stay silent
silence
connection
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
    const std::string output =
        RunCommand(std::string("FAKE_IAD=") + FAKE_IAD_PATH + " " + NETNS_LAB + " --scenario " +
                       scenario + " --transcript " + transcript + " -- " + PROBE_PATH,
                   &status);
    EXPECT_EQ(status, 0) << output;
    const std::string expected = "message|" + LoadResString(135).toStdString() +
                                 "\npress=1 result=-1 open=1 buttons=1 address=1.1.1.1\n"
                                 "press=2 result=0 open=0 buttons=0 address=192.168.100.1\n"
                                 "final=0 socket=1\n";
    EXPECT_EQ(output, expected);

    std::string error;
    auto logs = fakeiad::ParseTranscriptFile(transcript, &error);
    ASSERT_TRUE(logs) << error;
    ASSERT_EQ(logs->size(), 3u);
    EXPECT_EQ((*logs)[0].localAddress, "192.168.100.1");
    EXPECT_EQ((*logs)[1].localAddress, "1.1.1.1");
    EXPECT_EQ((*logs)[2].localAddress, "192.168.100.1");
    EXPECT_EQ((*logs)[0].received, "");
    EXPECT_EQ((*logs)[1].received, "");
    EXPECT_EQ((*logs)[2].received,
              "root\r\npelko\r\nenable\r\nconfigure terminal\r\nundo alarm output all\r\n");
}
