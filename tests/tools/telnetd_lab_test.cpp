// The command line against real telnet daemons in the lab (GNU inetutils' and busybox's, as
// tools/install-deps.sh unpacks them), with the fake IAD as the daemon's login program: the
// device's command line reads exactly the wizard's lines, and the wire carries exactly the
// bytes a device that never negotiates gets, plus the telnet answers and the window size. And
// against busybox's shell as the device, with a real line editor, and the system's login.
// Needs root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "iad_dialogues.h"
#include "lab_run.h"
#include "named_rows.h"
#include "needs_root.h"
#include "telnet_wire.h"
#include "tools/pcap_stream.h"

namespace {

// What the wizard sends for DHCP to a device that never negotiates.
const std::string kDhcpRunBytes =
    kLoginBytes + kConfigModeBytes + "\r\n" + "\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes;

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

struct Daemon {
    const char* name;
    std::string answers;  // every telnet command the client sent, in order
};

using named_rows::PrintTo;

class TelnetdLab : public ::testing::TestWithParam<Daemon> {};

}  // namespace

TEST_P(TelnetdLab, TheCommandLineReadsTheWizardsLinesAndTheWireHoldsOnlyTheAnswersMore) {
    NEEDS_ROOT("the lab");
    QTemporaryDir dir;
    LabSetup setup;
    setup.scenarioFile = std::string(SCENARIO_DIR) + "/dhcp-behind-telnetd.scn";
    // The same lines as the command line behind a daemon reads them, each line end a bare CR,
    // as the scenario says.
    std::string error;
    const auto scenario = fakeiad::LoadScenario(setup.scenarioFile, &error);
    ASSERT_TRUE(scenario) << error;
    setup.telnetd = GetParam().name;
    setup.capture = dir.path().toStdString() + "/wire.pcap";
    setup.environment = "XDG_CONFIG_HOME=" + dir.path().toStdString();
    setup.seconds = 60;
    const LabRun run = RunInLab(setup, std::string(CLI_PATH) + " --accept-agreement dhcp");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.connections.size(), 1u) << run.error << run.errors;
    EXPECT_EQ(run.connections[0].received, scenario->expected[0].bytes);

    const auto wire = pcap::SentBy(setup.capture, "192.168.100.2", 23, &error);
    ASSERT_TRUE(wire) << error;
    const TelnetWire split = SplitTelnetWire(*wire);
    EXPECT_EQ(split.data, kDhcpRunBytes);
    EXPECT_EQ(split.commands, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, TelnetdLab,
    ::testing::Values(
        // Three rounds: the login program starts only once the first is answered. Both
        // daemons ask for the window size and are told it.
        Daemon{"inetutils",
               Bytes({255, 254, 37, 255, 254, 38, 255, 252, 24,  255, 252, 32,
                      255, 252, 35, 255, 252, 39, 255, 252, 36,                 // before the login
                      255, 253, 3,  255, 252, 1,  255, 252, 34,  255, 251, 31,  // its terminal
                      255, 250, 31, 2,   0,   0,  24,  255, 240, 255, 254, 5,
                      255, 252, 33, 255, 253, 1,  255, 252, 6,   255, 252, 0})},  // echo, binary
        Daemon{"busybox", Bytes({255, 252, 1,   255, 251, 31,  255, 250, 31,  2, 0,
                                 0,   24,  255, 240, 255, 253, 1,   255, 253, 3})}),
    RowName);

namespace {

// A 50-byte PPPoE account and a 20-byte password: with the prompt, wider than 80 columns.
const std::string kLongAccount = "ppp.account.0123456789.long-names@broadband.isp.cn";
const std::string kLongPassword = "Pw-0123456789abcdefg";
const std::string kLongPppoeBytes = kLoginBytes + kConfigModeBytes + "\r\n\r\npppoe username " +
                                    kLongAccount + " password " + kLongPassword +
                                    "\r\n\r\nipaddress pppoe\r\ny\r\n" + kLeavingBytes;
// busybox's daemon, told the window size.
const std::string kBusyboxAnswers = Bytes(
    {255, 252, 1, 255, 251, 31, 255, 250, 31, 2, 0, 0, 24, 255, 240, 255, 253, 1, 255, 253, 3});

struct ShellDevice {
    const char* name;
    const char* telnetd;
    const char* shell;  // LabSetup::iadShell
    int columns;        // LabSetup::shellColumns
    std::string arguments;
    std::string loginPassword;  // a login password other than the factory one
    int status;
    std::string sent;        // the data on the wire, telnet commands aside
    std::string commands{};  // the telnet commands; empty: not checked
};

class ShellLab : public ::testing::TestWithParam<ShellDevice> {};

}  // namespace

// The command line against busybox's shell, whose line editor draws the echo, behind a real
// daemon, logged in by the shell itself or by the system's /bin/login: the device gets exactly
// the wizard's bytes, and each run ends in seconds.
TEST_P(ShellLab, TheRealLineEditorAndLoginGetTheWizardsBytesAndEndInSeconds) {
    NEEDS_ROOT("the lab");
    const ShellDevice& d = GetParam();
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    std::string arguments = " --accept-agreement";
    if (!d.loginPassword.empty()) {
        std::ofstream(work + "/login.txt") << d.loginPassword << "\n";
        arguments += " --login-user root --login-password-file " + work + "/login.txt";
    }
    if (d.arguments.rfind("pppoe", 0) == 0) {
        std::ofstream(work + "/pppoe.txt") << kLongPassword << "\n";
        arguments += " " + d.arguments + " --password-file " + work + "/pppoe.txt";
    } else {
        arguments += " " + d.arguments;
    }
    std::filesystem::permissions(work, std::filesystem::perms::owner_all);
    LabSetup setup;
    setup.telnetd = d.telnetd;
    setup.iadShell = d.shell;
    setup.shellColumns = d.columns;
    setup.capture = work + "/wire.pcap";
    setup.environment = "XDG_CONFIG_HOME=" + work;
    setup.seconds = 60;
    const LabRun run = RunInLab(setup, std::string(CLI_PATH) + arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, d.status) << run.errors;
    EXPECT_LT(run.elapsedMs, 15000);
    std::string error;
    const auto wire = pcap::SentBy(setup.capture, "192.168.100.2", 23, &error);
    ASSERT_TRUE(wire) << error;
    const TelnetWire split = SplitTelnetWire(*wire);
    EXPECT_EQ(split.data, d.sent);
    if (!d.commands.empty()) {
        EXPECT_EQ(split.commands, d.commands);
    }
    // Only the first address was ever asked.
    EXPECT_EQ(run.errors.find("1.1.1.1"), std::string::npos) << run.errors;
    ::testing::Test::RecordProperty("elapsed_ms", static_cast<int>(run.elapsedMs));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ShellLab,
    ::testing::Values(
        ShellDevice{"BusyboxShellToldTheWindowSize", "busybox", "shell", 0,
                    "pppoe --user " + kLongAccount, "", 0, kLongPppoeBytes, kBusyboxAnswers},
        ShellDevice{"BusyboxShellHeldAtEightyColumns", "busybox", "shell", 80,
                    "pppoe --user " + kLongAccount, "", 0, kLongPppoeBytes, kBusyboxAnswers},
        ShellDevice{"LinuxLogin", "inetutils", "linux", 0, "dhcp", "", 0, kDhcpRunBytes},
        // Linux's login says "Login incorrect" after its delay and asks again: refused, and
        // the password went out once.
        ShellDevice{"LinuxLoginIncorrect", "inetutils", "linux", 0, "dhcp", "wrong", 4,
                    "root\r\nwrong\r\n"}),
    RowName);
