// The whole wizard end to end in the network lab: the real program code with the real
// addresses, the real link monitor and the real pauses, the fake IAD playing a device, and an
// exact check of what the device received. Needs root; nothing leaves the lab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "iad_dialogues.h"
#include "lab_run.h"
#include "named_rows.h"
#include "needs_root.h"
#include "program_for_user.h"

namespace {

// The script the fake IAD plays up to configuration mode. kOpened below holds the bytes the
// program sends during that same script, so the two have to change together.
const std::string kLogin = kLoginDialogue + kConfigModeDialogue;
const std::string& kResync = kResyncDialogue;
const std::string& kYes = kYesTakenDialogue;
const std::string kOpened = kLoginBytes + kConfigModeBytes;
// Caption and text joined by "|". The test compares only as many leading characters of the shown
// message as this string has, so further text after it is accepted; the same goes for kFailed.
const std::string kDone = "Toramo|寬頻電話連接器設定完成";
const std::string kFailed = "ERROR|與寬頻電話連接器之間的連接出錯，請重試";

// One run of the probe: what it is told to do, what the fake IAD answers, and the three results
// compared afterwards. The rows fill the fields by position, so a field moved or put in between
// changes the meaning of the rows below.
struct Device {
    const char* name;
    // Joined to the probe's path with a blank to make one command line, so a row can carry options
    // and a redirection as well as the mode, as in "dhcp --broken-stdout 2>&1".
    std::string mode;  // the probe's arguments
    std::string scenario;
    // In the order of the connections. Two strings mean that the program had to log in a second
    // time, and the second one starts again with "root".
    std::vector<std::string> received;  // per connection
    std::string message;                // the one message shown ("" for none)
    // Compared as text with the probe's own "guard" line. In the rows below "released" goes
    // together with kDone, and "held" with a failure or a page that was closed.
    std::string guard;                  // "held" or "released" at the end
};

using named_rows::PrintTo;

class WizardLab : public ::testing::TestWithParam<Device> {};

}  // namespace

// Runs the probe once against the row's script and checks only after the run is over, from what
// the lab collected: the probe's lines, its exit status and the log of the connections. Most
// checks print the whole output when they fail, since the single value seldom tells how far the
// dialogue got.
TEST_P(WizardLab, RunsEndToEnd) {
    NEEDS_ROOT("the lab");
    const Device& device = GetParam();
    const LabRun lab = RunInLab(device.scenario, std::string(PROBE_PATH) + " " + device.mode);
    const std::string& output = lab.output;

    const ProbeOutput& probe = lab.probe;
    std::vector<std::string> messages = probe.Values("message");
    // The empty expectation needs its own branch: taken as a prefix, "" would match whatever was
    // shown.
    if (device.message.empty()) {
        EXPECT_TRUE(messages.empty()) << output;
    } else {
        // Stops the test here unless there is exactly one message, because the next lines read
        // messages[0].
        ASSERT_EQ(messages.size(), 1u) << output;
        EXPECT_EQ(messages[0].substr(0, device.message.size()), device.message);
        std::cout << "[ shown    ] " << messages[0] << std::endl;
    }
    EXPECT_FALSE(probe.Has("cut=failed")) << output;
    // Comparing whole lists also demands that the line came exactly once. A probe that ended
    // before printing it gives an empty list and fails here.
    EXPECT_EQ(probe.Values("guard"), std::vector<std::string>{device.guard}) << output;
    // "false" is expected after a success as well as after a failure, so this value cannot tell
    // the two apart; the message and the guard do that.
    EXPECT_EQ(probe.Values("result"), std::vector<std::string>{"false"}) << output;

    // Zero is expected in the failure rows too: a device that refuses or a link that is cut is an
    // ordinary end of the wizard, not an error exit.
    EXPECT_EQ(lab.status, 0) << output;
    EXPECT_TRUE(lab.error.empty()) << lab.error;
    std::vector<std::string> received;
    for (const auto& log : lab.connections) {
        // Checked for each connection, so a second login has to show the same address as the
        // first.
        EXPECT_EQ(log.localAddress, "192.168.100.1");
        received.push_back(log.received);
    }
    // The lists are compared whole, so an extra or missing connection fails just as a wrong byte
    // does, and so does a byte sent after the expected end.
    EXPECT_EQ(received, device.received) << output;
}

// kLeavingBytes are expected only where the device took the change without announcing a restart. A
// refusal ends the bytes at the command or the "y" it answered. The row with the second login cuts
// kLogin at its last "expect" and closes the connection once that command has come; "connection"
// then opens the script for the next one, where "undo alarm output all" is not sent again. The
// wrapped PPPoE line has 15 + 50 + 10 + 20 = 95 characters, so it passes column 80 even without
// the prompt before it.
INSTANTIATE_TEST_SUITE_P(
    Devices, WizardLab,
    ::testing::Values(
        Device{"Dhcp",
               "dhcp",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\nContinue? [Y|N]:")" +
                   kYes + kLeaveDialogue,
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes},
               kDone,
               "released"},
        // The monitor's log goes into a pipe whose reader has gone (output piped into
        // `head`); the probe's own lines come on stderr.
        Device{"StdoutClosedAtOnce",
               "dhcp --broken-stdout 2>&1",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\nContinue? [Y|N]:")" +
                   kYes + kLeaveDialogue,
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes},
               kDone,
               "released"},
        Device{"Pppoe",
               "pppoe",
               kLogin + kResync + R"(
                   expect "pppoe username user@isp password secret\r\n"
                   send "pppoe username user@isp password secret\r\nIAD(config)#"
                   expect "ipaddress pppoe\r\n"
                   send "ipaddress pppoe\r\n[Y|N]:")" +
                   kYes + kLeaveDialogue,
               {kOpened +
                "\r\n\r\npppoe username user@isp password secret\r\n\r\nipaddress "
                "pppoe\r\ny\r\n" +
                kLeavingBytes},
               kDone,
               "released"},
        Device{"Static",
               "static",
               kLogin + kResync + R"(
                   expect "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n"
                   send "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n[Y|N]:")" +
                   kYes + kLeaveDialogue,
               {kOpened +
                "\r\n\r\nipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n"
                "y\r\n" +
                kLeavingBytes},
               kDone,
               "released"},
        Device{"DeviceRestartsByItself",
               "dhcp",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n[Y|N]:"
                   expect "y\r\n"
                   send "y\r\nNetwork status changed,please wait...system will be resarted")",
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n"},
               kDone,
               "released"},
        Device{"NoConfirmPrompt",
               "dhcp --short-silence",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n% Unknown command\r\nIAD(config)#")",
               {kOpened + "\r\n\r\nipaddress dhcp\r\n"},
               kFailed,
               "held"},
        Device{"ChangeNotTaken",
               "dhcp --short-silence",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n[Y|N]:"
                   expect "y\r\n"
                   send "y\r\n% Failed\r\nIAD(config)#")",
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n"},
               kFailed,
               "held"},
        Device{"PppoeReplyEchoesNeitherCredential",
               "pppoe --short-silence",
               kLogin + kResync + R"(
                   expect "secret\r\n"
                   send "% Unknown command\r\nIAD(config)#")",
               {kOpened + "\r\n\r\npppoe username user@isp password secret\r\n"},
               kFailed,
               "held"},
        Device{"ClosedWhileOnTheLaterPagesLogsInAgain",
               "dhcp",
               kLogin.substr(0, kLogin.rfind("expect")) +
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
                   kYes + kLeaveDialogue,
               {kOpened,
                "root\r\npelko\r\nenable\r\nconfigure terminal\r\n\r\nipaddress "
                "dhcp\r\ny\r\n" +
                    kLeavingBytes},
               kDone,
               "released"},
        Device{"LinkCutWhileTheConfirmationIsAwaited",
               "dhcp --cut-after-ms 1500",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n[Y|N]:"
                   expect "y\r\n"
                   silence)",
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n"},
               kFailed,
               "held"},
        // What real IADs send: C strings, a Linux login, and a line editor that wraps the
        // PPPoE line of a 50-byte account at 80 columns.
        Device{"CStringLineEnds",
               "dhcp",
               "lineend \"\\r\\n\\0\"\n" + kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\nContinue? [Y|N]:\0")" +
                   kYes + kLeaveDialogue,
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes},
               kDone,
               "released"},
        Device{"LinuxLogin",
               "dhcp",
               R"(
                   prompts "\r\nIAD login: " "Password: "
                   send "\r\nIAD firmware 2.1.4\r\nLast login: Mon Jan  1 10:00:00 2024 on pts/0\r\n"
                   echo on
                   login "root" "pelko"
                   echo off)" +
                   kConfigModeDialogue + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\nContinue? [Y|N]:")" +
                   kYes + kLeaveDialogue,
               {kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes},
               kDone,
               "released"},
        Device{
            "PppoeLineWrappedByTheLineEditor",
            "pppoe --long-pppoe",
            kLogin + R"(
                   wrap 80
                   echo on
                   expect 60s "\r\n"
                   send "IAD(config)#"
                   expect "\r\n"
                   send "IAD(config)#"
                   expect "password Pw-0123456789abcdefg\r\n"
                   send "IAD(config)#"
                   expect "\r\n"
                   send "IAD(config)#"
                   expect "ipaddress pppoe\r\n"
                   send "[Y|N]:"
                   expect "y\r\n"
                   send "Network status changed,please wait...system will be resarted")",
            {kOpened + "\r\n\r\npppoe username ppp.account.0123456789.long-names@broadband.isp.cn "
                       "password Pw-0123456789abcdefg\r\n\r\nipaddress pppoe\r\ny\r\n"},
            kDone,
            "released"},
        Device{"ModePageClosedSendsNothingFurther", "close-mode", kLogin, {kOpened}, "", "held"}),
    RowName);

// A normal user outside the pc namespace's ping groups (its own "1 0"): the start-up says on
// stderr how to allow the socket and shows the monitor's fatal box before any page, so the
// device is never connected.
TEST(WizardLabStart, WithoutThePingPermissionNothingIsConnected) {
    NEEDS_ROOT("the lab");
    // Kept in scope until the end of the test, because the command run in the lab comes from it.
    const ProgramForUser probe(PROBE_PATH);
    // A failed preparation has to stop the test here; otherwise it could be mistaken for the
    // refusal that is being tested.
    ASSERT_EQ(probe.Error(), "");
    // The refusal is written to stderr, so the redirection folds it into the output that the
    // checks below search. The fake IAD gets a complete login script although no connection is
    // expected.
    const LabRun lab = RunInLab(kLogin, probe.Command() + " dhcp 2>&1", "LAB_IAD_GRACE=0");
    // Unlike the rows above, where a failed dialogue still exits with 0, a start without the
    // socket exits with 1.
    EXPECT_EQ(lab.status, 1) << lab.output;
    // On Linux 13 is EACCES, the error for opening a ping socket as a user whose groups are
    // outside the allowed range.
    EXPECT_EQ(lab.probe.Values("box"), std::vector<std::string>{"socket error: 13"}) << lab.output;
    const std::string refusal = "tarnvex-mini: the link monitor cannot open";
    EXPECT_NE(lab.probe.log.find(refusal), std::string::npos) << lab.output;
    // The first and the last occurrence being the same means that the text came once. Both
    // searches would also agree on npos if it were absent, which the check before rules out.
    EXPECT_EQ(lab.probe.log.find(refusal), lab.probe.log.rfind(refusal)) << "one line only";
    EXPECT_NE(lab.output.find("net.ipv4.ping_group_range"), std::string::npos);
    EXPECT_TRUE(lab.probe.Values("page").empty()) << lab.output;
    EXPECT_TRUE(lab.probe.Values("message").empty()) << lab.output;
    // Closing the mode page in the row above still leaves a login behind; here not even that may
    // have happened.
    EXPECT_TRUE(lab.connections.empty()) << lab.output;
}
