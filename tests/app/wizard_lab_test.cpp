// The whole wizard end to end in the network lab: the real program code with the real
// addresses, the real link monitor and the real pauses, the fake IAD playing a device, and an
// exact check of what the device received. Needs root; nothing leaves the lab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/fake_iad/transcript.h"

namespace {

const char kLogin[] = R"(
send "\r\nIAD login name:"
expect "root\r\n"
send "password:"
expect "pelko\r\n"
send "\r\nIAD>"
expect "enable\r\n"
send "enable\r\nIAD#"
expect "configure terminal\r\n"
send "configure terminal\r\nIAD(config)#"
expect "undo alarm output all\r\n"
send "undo alarm output all\r\nIAD(config)#"
)";
const char kResync[] = R"(
expect "\r\n"
send "\r\nIAD(config)#"
)";
const char kYes[] = R"(
expect "y\r\n"
send "y\r\nNetwork status changed,please wait...\r\nIAD(config)#"
)";
const char kLeave[] = R"(
expect "\r\n\r\n\r\n"
send "\r\nIAD(config)#"
expect "exit\r\n"
send "exit\r\nIAD TERMINAL#"
expect "exit\r\n\r\n"
send "exit\r\nconsole exit"
)";

const std::string kOpened =
    "root\r\npelko\r\nenable\r\nconfigure terminal\r\nundo alarm output all\r\n";
const std::string kLeft = "\r\n\r\n\r\n\r\nexit\r\n\r\nexit\r\n\r\n";
const std::string kDone = "message|Toramo|寬頻電話連接器設定完成";
const std::string kFailed = "message|ERROR|與寬頻電話連接器之間的連接出錯，請重試";

struct LabRun {
    const char* name;
    std::string mode;  // the probe's arguments
    std::string scenario;
    std::vector<std::string> received;  // per connection
    std::string message;                // the one message shown ("" for none)
    std::string guard;                  // "held" or "released" at the end
};

class WizardLab : public ::testing::TestWithParam<LabRun> {};

std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace

TEST_P(WizardLab, RunsEndToEnd) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    const LabRun& run = GetParam();
    QTemporaryDir dir;
    const std::string scenario = dir.path().toStdString() + "/device.scn";
    const std::string transcript = dir.path().toStdString() + "/transcript.txt";
    std::ofstream(scenario) << run.scenario;
    const std::string output =
        RunCommand(std::string("XDG_RUNTIME_DIR=") + dir.path().toStdString() +
                   " FAKE_IAD=" + FAKE_IAD_PATH + " " + NETNS_LAB + " --scenario " + scenario +
                   " --transcript " + transcript + " -- " + PROBE_PATH + " " + run.mode + " 2>&1");

    std::vector<std::string> messages = Lines(output, "message|");
    if (run.message.empty()) {
        EXPECT_TRUE(messages.empty()) << output;
    } else {
        ASSERT_EQ(messages.size(), 1u) << output;
        EXPECT_EQ(messages[0].substr(0, run.message.size()), run.message);
        std::cout << "[ shown    ] " << messages[0] << std::endl;
    }
    EXPECT_EQ(output.find("cut failed"), std::string::npos) << output;
    EXPECT_EQ(Lines(output, "guard|"), std::vector<std::string>{"guard|" + run.guard}) << output;
    EXPECT_EQ(Lines(output, "result|"), std::vector<std::string>{"result|false"}) << output;

    std::string error;
    auto logs = fakeiad::ParseTranscriptFile(transcript, &error);
    ASSERT_TRUE(logs) << error << '\n' << output;
    std::vector<std::string> received;
    for (const auto& log : *logs) {
        EXPECT_EQ(log.localAddress, "192.168.100.1");
        received.push_back(log.received);
    }
    EXPECT_EQ(received, run.received) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, WizardLab,
    ::testing::Values(
        LabRun{"Dhcp",
               "dhcp",
               std::string(kLogin) + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\nContinue? [Y|N]:")" +
                   kYes + kLeave,
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeft},
               kDone,
               "released"},
        LabRun{"Pppoe",
               "pppoe",
               std::string(kLogin) + kResync + R"(
                   expect "pppoe username user@isp password secret\r\n"
                   send "pppoe username user@isp password secret\r\nIAD(config)#"
                   expect "ipaddress pppoe\r\n"
                   send "ipaddress pppoe\r\n[Y|N]:")" +
                   kYes + kLeave,
               {kOpened +
                "\r\n\r\npppoe username user@isp password secret\r\n\r\nipaddress "
                "pppoe\r\ny\r\n" +
                kLeft},
               kDone,
               "released"},
        LabRun{"Static",
               "static",
               std::string(kLogin) + kResync + R"(
                   expect "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n"
                   send "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n[Y|N]:")" +
                   kYes + kLeave,
               {kOpened +
                "\r\n\r\nipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n"
                "y\r\n" +
                kLeft},
               kDone,
               "released"},
        LabRun{"DeviceRestartsByItself",
               "dhcp",
               std::string(kLogin) + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n[Y|N]:"
                   expect "y\r\n"
                   send "y\r\nNetwork status changed,please wait...system will be resarted")",
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n"},
               kDone,
               "released"},
        LabRun{"NoConfirmPrompt",
               "dhcp --short-silence",
               std::string(kLogin) + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n% Unknown command\r\nIAD(config)#")",
               {kOpened + "\r\n\r\nipaddress dhcp\r\n"},
               kFailed,
               "held"},
        LabRun{"ChangeNotTaken",
               "dhcp --short-silence",
               std::string(kLogin) + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n[Y|N]:"
                   expect "y\r\n"
                   send "y\r\n% Failed\r\nIAD(config)#")",
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n"},
               kFailed,
               "held"},
        LabRun{"PppoeReplyEchoesNeitherCredential",
               "pppoe --short-silence",
               std::string(kLogin) + kResync + R"(
                   expect "secret\r\n"
                   send "% Unknown command\r\nIAD(config)#")",
               {kOpened + "\r\n\r\npppoe username user@isp password secret\r\n"},
               kFailed,
               "held"},
        LabRun{"ClosedWhileOnTheLaterPagesLogsInAgain",
               "dhcp",
               std::string(kLogin).substr(0, std::string(kLogin).rfind("expect")) +
                   "expect \"undo alarm output all\"\nclose\nconnection\n" + R"(
                   send "\r\nIAD login name:"
                   expect "root\r\n"
                   send "password:"
                   expect "pelko\r\n"
                   send "\r\nIAD>"
                   expect "enable\r\n"
                   send "enable\r\nIAD#"
                   expect "configure terminal\r\n"
                   send "configure terminal\r\nIAD(config)#"
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n[Y|N]:")" +
                   kYes + kLeave,
               {kOpened,
                "root\r\npelko\r\nenable\r\nconfigure terminal\r\n\r\nipaddress "
                "dhcp\r\ny\r\n" +
                    kLeft},
               kDone,
               "released"},
        LabRun{"LinkCutWhileTheConfirmationIsAwaited",
               "dhcp --cut-after-ms 1500",
               std::string(kLogin) + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n[Y|N]:"
                   expect "y\r\n"
                   silence)",
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n"},
               kFailed,
               "held"},
        LabRun{"ModePageClosedSendsNothingFurther", "close-mode", kLogin, {kOpened}, "", "held"}),
    [](const auto& info) { return info.param.name; });
