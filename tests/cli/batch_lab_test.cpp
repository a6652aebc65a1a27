// The batch in the lab: a bench of fake IADs that appear one after another, each a new fake
// IAD process with a MAC of its own on the cable, played by tests/cli/lab_batch.sh. A device
// is on the cable when it answers ICMP echo; the batch looks for it that way only, so the
// one connection each device gets is the real one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch/batch_file.h"
#include "cli/batch/log_resume.h"
#include "cli/batch/results_log.h"
#include "cli/batch/station_events.h"
#include "cli/service/metrics_file.h"
#include "cli_lab_fixture.h"
#include "iad_dialogues.h"
#include "named_rows.h"
#include "needs_root.h"
#include "program_for_user.h"
#include "prometheus_reader.h"

namespace {

const std::string kLogin = kLoginDialogue + kConfigModeDialogue;
const std::string kOpened = kLoginBytes + kConfigModeBytes;

// A DHCP configuration after which the device restarts by itself.
const std::string kDhcpThenRestart = kLogin + kResyncDialogue + R"(
expect "ipaddress dhcp\r\n"
send "ipaddress dhcp\r\n[Y|N]:"
expect "y\r\n"
send "y\r\nNetwork status changed,please wait...system will be resarted\r\n"
)";
const std::string kDhcpBytes = kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n";
// The same with a device that takes three seconds before its confirmation prompt.
const std::string kSlowDhcp = kLogin + kResyncDialogue + R"(
expect "ipaddress dhcp\r\n"
sleep 3s
send "ipaddress dhcp\r\n[Y|N]:"
expect "y\r\n"
send "y\r\nNetwork status changed,please wait...system will be resarted\r\n"
)";

BenchRun RunBatch(const std::string& csv, const std::vector<std::string>& scenarios) {
    BenchRun run;
    run.work = LabWorkDir();
    WriteFile(run.work + "/batch.csv", csv);
    for (size_t i = 0; i < scenarios.size(); ++i)
        WriteFile(run.work + "/device" + std::to_string(i + 1) + ".scn", scenarios[i]);
    return run;
}

// `wrap`: a script run in place of the lab script, which gets that script and its arguments
// as its own ("$@").
void Play(BenchRun& run, size_t devices, const std::string& mode = "",
          const std::string& wrap = "") {
    std::string script = "bash " + std::string(BATCH_SCRIPT) + " " + run.work + " " + CLI_PATH +
                         " " + FAKE_IAD_PATH + " " + std::to_string(devices) + " " + mode;
    if (!wrap.empty()) {
        WriteFile(run.work + "/wrap.sh", wrap);
        script = "bash " + run.work + "/wrap.sh " + script;
    }
    const std::string line = "XDG_RUNTIME_DIR=" + run.work + " XDG_CONFIG_HOME=" + run.work +
                             "/config " + NETNS_LAB + " --no-iad -- " + script + " 2>&1";
    PlayBench(run, line);
}

std::vector<std::string> Received(const BenchRun& run, int device) {
    return ReceivedBy(run.work + "/transcript" + std::to_string(device));
}

// "time,row,mac,..." without the time, which is the run's own.
std::string WithoutTime(const std::string& line) {
    return line.substr(line.find(',') + 1);
}

// The log's lines below its record of the rows and its header, each without its time; empty
// when the log does not begin with the record of `csv`'s rows and the columns of a batch
// without ports.
std::vector<std::string> LogLines(const BenchRun& run, const std::string& csv) {
    const std::vector<std::string>& lines = run.logLines;
    if (lines.size() < 2 || lines[0] != RowsRecordLine(RowsDigest(PlanBatch(csv))) ||
        lines[1] != kResultsHeader)
        return {"(not the log of these rows: " + (lines.empty() ? "" : lines[0]) + ")"};
    std::vector<std::string> rest;
    for (size_t i = 2; i < lines.size(); ++i)
        rest.push_back(WithoutTime(lines[i]));
    return rest;
}

using Lines = std::vector<std::string>;

}  // namespace

// Three rows, three devices. The first restarts by itself and comes back with its MAC: it is
// not configured again. The second is managed by someone else. The third takes a static
// address. Each device gets one connection, the real one: the batch found it by echo.
TEST(CliBatchLab, ThreeDevicesOneAfterAnother) {
    NEEDS_ROOT("the lab");
    BenchRun run = RunBatch(
        "# the bench of Tuesday\n"
        "Mode,value1,value2,value3\n"
        "DHCP\n"
        "pppoe,alice@isp,pw-alice\n"
        "\n"
        " static ,192.168.1.10,,192.168.1.1\n",
        {kDhcpThenRestart + "restart 30s\n",
         kLoginDialogue.substr(0, kLoginDialogue.rfind("send")) +
             "send \"\\r\\ntoo many!\\r\\n\"\nrestart 30s\n",
         kLogin + kResyncDialogue + R"(
             expect "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n"
             send "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n[Y|N]:"
             expect "y\r\n"
             send "y\r\nNetwork status changed,please wait...\r\nIAD(config)#")" +
             kLeaveDialogue});
    WriteFile(run.work + "/restart1", "5");  // silent to echo for 5 s, then back
    WriteFile(run.work + "/waits2", "2");    // device 1 came back before device 2 is plugged in
    Play(run, 3);

    EXPECT_EQ(run.status, 5) << run.output;  // the first row that was not configured: busy
    EXPECT_EQ(LogLines(run, ReadFile(run.work + "/batch.csv")),
              (Lines{"1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,",
                     "2,02:00:00:00:00:02,192.168.100.1,pppoe,alice@isp,,,,busy,1,",
                     "3,02:00:00:00:00:03,192.168.100.1,static,,192.168.1.10,255.255.255.0,"
                     "192.168.1.1,configured,1,"}))
        << run.output;
    EXPECT_EQ(run.logLines.at(1),
              "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label");

    EXPECT_EQ(Received(run, 1), (std::vector<std::string>{kDhcpBytes})) << run.output;
    EXPECT_EQ(Received(run, 2), (std::vector<std::string>{kLoginBytes})) << run.output;
    EXPECT_EQ(Received(run, 3),
              (std::vector<std::string>{kOpened +
                                        "\r\n\r\nipaddress static 192.168.1.10 255.255.255.0 "
                                        "192.168.1.1\r\ny\r\n" +
                                        kLeavingBytes}))
        << run.output;
    auto again = StepsNamed(run.steps, "already-done");
    ASSERT_EQ(again.size(), 1u) << run.output;
    EXPECT_EQ(again[0]["mac"].toString(), "02:00:00:00:00:01");
    // The one port's summary is a station's total.
    const auto summary = StepsNamed(run.steps, "summary");
    ASSERT_EQ(summary.size(), 1u) << run.output;
    EXPECT_EQ(summary[0]["configured"].toInt(), 2);
    EXPECT_EQ(summary[0]["failed"].toInt(), 1);
    EXPECT_EQ(summary[0]["rows"].toInt(), 3);
    EXPECT_NE(run.output.find("tarnvex-mini-cli: summary: 2 configured, 1 failed, of 3 rows\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("pw-alice"), std::string::npos) << run.output;
    // Each device's dialogue beside the log.
    for (int device = 1; device <= 3; ++device) {
        const std::string text = ReadFile(run.work + "/log-row" + std::to_string(device) +
                                          "-02-00-00-00-00-0" + std::to_string(device) + ".txt");
        EXPECT_NE(text.find("attempt 1: connecting to 192.168.100.1:23"), std::string::npos)
            << device << ": " << text;
    }
}

// Ctrl+C while the batch waits for the next device ends the run at once and cleanly: the
// device in the log, status 130, no second configuration.
TEST(CliBatchLab, InterruptWhileWaitingForTheNextDevice) {
    NEEDS_ROOT("the lab");
    BenchRun run = RunBatch("mode\ndhcp\ndhcp\n", {kDhcpThenRestart + "restart 30s\n"});
    Play(run, 2, "interrupt");

    EXPECT_EQ(run.status, 130) << run.output;
    EXPECT_EQ(LogLines(run, "mode\ndhcp\ndhcp\n"),
              Lines{"1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,"})
        << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "stopped").size(), 1u) << run.output;
    EXPECT_NE(run.output.find("the results so far are in " + run.work + "/log.csv"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "found").size(), 1u) << run.output;
    EXPECT_EQ(Received(run, 1), (std::vector<std::string>{kDhcpBytes})) << run.output;
}

// A device whose telnet service starts two seconds after its network: the refused
// connections are tried again, and the device still gets exactly one connection.
TEST(CliBatchLab, ATelnetServiceThatStartsLateIsWaitedFor) {
    NEEDS_ROOT("the lab");
    BenchRun run = RunBatch("mode\ndhcp\n", {kDhcpThenRestart});
    WriteFile(run.work + "/late1", "2");
    Play(run, 1);

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "refused-connect").size(), 1u) << run.output;
    EXPECT_TRUE(StepsNamed(run.steps, "message").size() == 1 &&
                StepsNamed(run.steps, "message")[0]["message"].toInt() == 140)
        << "no 'no IAD found' in between: " << run.output;
    EXPECT_EQ(Received(run, 1), (std::vector<std::string>{kDhcpBytes})) << run.output;
}

// The technician pulls the cable of a configured device and plugs another in 0.2 s later: the
// lost carrier says the first has gone, and the second, which answers echo at once, is the
// next row's device.
TEST(CliBatchLab, ADeviceSwappedForAnotherIsTheNextOne) {
    NEEDS_ROOT("the lab");
    BenchRun run =
        RunBatch("mode\ndhcp\ndhcp\n", {kDhcpThenRestart + "restart 30s\n", kDhcpThenRestart});
    WriteFile(run.work + "/swap2", "0.2");
    Play(run, 2);

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(LogLines(run, "mode\ndhcp\ndhcp\n"),
              (Lines{"1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,",
                     "2,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,configured,1,"}))
        << run.output;
    EXPECT_EQ(Received(run, 1), (std::vector<std::string>{kDhcpBytes})) << run.output;
    EXPECT_EQ(Received(run, 2), (std::vector<std::string>{kDhcpBytes})) << run.output;
    EXPECT_TRUE(StepsNamed(run.steps, "already-done").empty()) << run.output;
}

namespace {

// A device that takes the PPPoE account of alice and restarts by itself.
const std::string kPppoeAliceRestarting = kLogin + kResyncDialogue + R"(
expect "pppoe username alice@isp password pw-alice\r\n"
send "pppoe username alice@isp password pw-alice\r\nIAD(config)#"
expect "ipaddress pppoe\r\n"
send "ipaddress pppoe\r\n[Y|N]:"
expect "y\r\n"
send "y\r\nNetwork status changed,please wait...system will be resarted\r\n"
)";
const std::string kPppoeAliceBytes =
    kOpened + "\r\n\r\npppoe username alice@isp password pw-alice\r\n\r\nipaddress pppoe\r\ny\r\n";
// Hangs up at its first "y", takes the configuration on its next connection.
const std::string kHangsUpOnce = kDhcpHangUpAtYesDialogue + "connection\n" + kDhcpThenRestart;
// Someone else is logged in.
const std::string kBusy =
    kLoginDialogue.substr(0, kLoginDialogue.rfind("send")) + "send \"\\r\\ntoo many!\\r\\n\"\n";
const std::string& kRefusesTheLogin = kLoginRefusedDialogue;

}  // namespace

// A run goes on from the log it appends to: the rows and the MACs with a configured line are
// done. A rerun with the device configured before on the cable first gives it no connection
// and configures the busy row's device; a third run has nothing left, sends nothing and ends
// at once with status 0.
TEST(CliBatchLab, ARerunGoesOnFromItsLog) {
    NEEDS_ROOT("the lab");
    const std::string csv = "mode\ndhcp\ndhcp\n";
    BenchRun first = RunBatch(csv, {kDhcpThenRestart, kBusy});
    Play(first, 2);
    ASSERT_EQ(first.status, 5) << first.output;
    ASSERT_EQ(LogLines(first, csv),
              (Lines{"1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,",
                     "2,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,busy,1,"}))
        << first.output;

    // The same rows and log; device 1 comes back first, then device 2.
    const std::string log = first.work + "/log.csv";
    BenchRun second = RunBatch(csv, {kDhcpThenRestart, kDhcpThenRestart});
    WriteFile(second.work + "/row1", "2");
    WriteFile(second.work + "/until1", "already-done");
    WriteFile(second.work + "/row2", "2");
    Play(second, 2, "", "LOG=" + log + " exec \"$@\"\n");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("1 of 2 rows already configured in " + log), std::string::npos)
        << second.output;
    const auto before = StepsNamed(second.steps, "already-done");
    ASSERT_EQ(before.size(), 1u) << second.output;
    EXPECT_TRUE(before[0]["before"].toBool()) << second.output;
    EXPECT_EQ(before[0]["mac"].toString(), "02:00:00:00:00:01");
    EXPECT_EQ(Received(second, 1), Lines{}) << "configured before: no connection";
    EXPECT_EQ(Received(second, 2), Lines{kDhcpBytes}) << second.output;
    EXPECT_EQ(LogLines(second, csv),
              (Lines{"1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,",
                     "2,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,busy,1,",
                     "2,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,configured,1,"}))
        << second.output;

    BenchRun third = RunBatch(csv, {kDhcpThenRestart});
    Play(third, 1, "", "LOG=" + log + " exec \"$@\"\n");
    EXPECT_EQ(third.status, 0) << third.output;
    const auto resumed = StepsNamed(third.steps, "resume");
    ASSERT_EQ(resumed.size(), 1u) << third.output;
    EXPECT_EQ(resumed[0]["configured"].toInt(), 2);
    EXPECT_NE(
        third.output.find("2 of 2 rows already configured in " + log + ": nothing left to do"),
        std::string::npos)
        << third.output;
    EXPECT_EQ(third.steps.size(), 1u) << "no device awaited: " << third.output;
    EXPECT_EQ(LogLines(third, csv).size(), 3u) << "nothing appended";
    std::printf("@rerun status=%d steps=%zu connections=%zu\n", third.status, third.steps.size(),
                Received(third, 1).size());

    // Another file's rows are refused on this log, --again or not; --again configures the
    // rows again.
    BenchRun other = RunBatch("mode\ndhcp\n", {kDhcpThenRestart});
    Play(other, 1, "", "LOG=" + log + " exec \"$@\"\n");
    EXPECT_EQ(other.status, 2) << other.output;
    EXPECT_NE(other.output.find("it is the log of other rows"), std::string::npos) << other.output;
    BenchRun again = RunBatch(csv, {kDhcpThenRestart});
    WriteFile(again.work + "/args", "--again\n");
    Play(again, 2, "interrupt", "LOG=" + log + " exec \"$@\"\n");
    EXPECT_NE(again.output.find("--again: 2 of 2 rows already configured in " + log +
                                " are configured again"),
              std::string::npos)
        << again.output;
    EXPECT_EQ(Received(again, 1), Lines{kDhcpBytes}) << again.output;
}

// A row bound to another device's MAC stands first: the device at hand takes the DHCP row
// after it, byte for byte, and the bound row waits for its own device, which then takes it.
TEST(CliBatchLab, ABoundRowWaitsForItsDevice) {
    NEEDS_ROOT("the lab");
    const std::string csv =
        "mode,user,password,mac\npppoe,alice@isp,pw-alice,02-00-00-00-00-02\ndhcp,,,\n";
    BenchRun run = RunBatch(csv, {kDhcpThenRestart, kPppoeAliceRestarting});
    WriteFile(run.work + "/row1", "2");
    WriteFile(run.work + "/row2", "1");
    Play(run, 2);

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Received(run, 1), Lines{kDhcpBytes}) << run.output;
    EXPECT_EQ(Received(run, 2), Lines{kPppoeAliceBytes}) << run.output;
    EXPECT_EQ(LogLines(run, csv),
              (Lines{"2,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,",
                     "1,02:00:00:00:00:02,192.168.100.1,pppoe,alice@isp,,,,configured,1,"}))
        << run.output;
    EXPECT_NE(run.output.find("row 2 of 2 (dhcp): waiting for an IAD"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("IAD 02:00:00:00:00:02 answers at 192.168.100.1: row 1 of 2 "
                              "(pppoe), bound to it"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("pw-alice"), std::string::npos) << run.output;
    std::printf("@bound device1=%s\n", Received(run, 1) == Lines{kDhcpBytes} ? "dhcp" : "other");
}

// With --retry 1: a device that hangs up at its "y" gets its row again a few seconds later on
// a connection of its own and is configured; one that refuses the login is not tried again.
// Each attempt is a line of the log.
TEST(CliBatchLab, RetriesByCause) {
    NEEDS_ROOT("the lab");
    const std::string csv = "mode\ndhcp\ndhcp\n";
    BenchRun run = RunBatch(csv, {kHangsUpOnce, kRefusesTheLogin});
    WriteFile(run.work + "/args", "--retry\n1\n");
    WriteFile(run.work + "/results1", "2");
    Play(run, 2);

    EXPECT_EQ(run.status, 4) << "the refused login's row: " << run.output;
    EXPECT_EQ(LogLines(run, csv),
              (Lines{"1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,hung-up,1,",
                     "1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,2,",
                     "2,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,refused-login,1,"}))
        << run.output;
    EXPECT_EQ(Received(run, 1), (Lines{kDhcpBytes, kDhcpBytes})) << run.output;
    EXPECT_EQ(Received(run, 2), Lines{kLoginBytes}) << run.output;
    const auto retries = StepsNamed(run.steps, "retry");
    ASSERT_EQ(retries.size(), 1u) << run.output;
    EXPECT_EQ(retries[0]["result"].toString(), "hung-up");
    EXPECT_EQ(retries[0]["attempt"].toInt(), 2);
    // The pause between the attempts: a few seconds.
    const auto results = StepsNamed(run.steps, "result");
    const auto again = StepsNamed(run.steps, "again");
    ASSERT_EQ(results.size(), 3u) << run.output;
    ASSERT_EQ(again.size(), 1u) << run.output;
    const qint64 pause = again[0]["t_ms"].toInteger() - results[0]["t_ms"].toInteger();
    EXPECT_GE(pause, 3000) << run.output;
    EXPECT_LT(pause, 6000) << run.output;
    EXPECT_EQ(results[2]["result"].toString(), "refused-login");
    EXPECT_TRUE(ReadFile(run.work + "/log-row1-02-00-00-00-00-01-attempt2.txt").find("attempt 1") !=
                std::string::npos);
    std::printf("@retry pause_ms=%lld connections1=%zu connections2=%zu\n",
                static_cast<long long>(pause), Received(run, 1).size(), Received(run, 2).size());
}

// A device that went away between its attempts is no longer the device to try again: the
// device on the cable when the pause is over is another, so the row ends with the attempt that
// failed and the new device takes the next row.
TEST(CliBatchLab, ARetryIsForTheSameDeviceAlone) {
    NEEDS_ROOT("the lab");
    const std::string csv = "mode\ndhcp\ndhcp\n";
    BenchRun run = RunBatch(csv, {kHangsUpOnce, kDhcpThenRestart});
    WriteFile(run.work + "/args", "--retry\n1\n");
    WriteFile(run.work + "/after2", "retry");  // plugged in while the batch pauses
    Play(run, 2);

    EXPECT_EQ(run.status, 1) << "row 1 hung up: " << run.output;
    EXPECT_EQ(LogLines(run, csv),
              (Lines{"1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,hung-up,1,",
                     "2,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,configured,1,"}))
        << run.output;
    EXPECT_EQ(Received(run, 1), Lines{kDhcpBytes}) << "one attempt: " << run.output;
    EXPECT_EQ(Received(run, 2), Lines{kDhcpBytes}) << run.output;
    const auto dropped = StepsNamed(run.steps, "no-further-attempt");
    ASSERT_EQ(dropped.size(), 1u) << run.output;
    EXPECT_EQ(dropped[0]["result"].toString(), "hung-up");
    EXPECT_EQ(StepsNamed(run.steps, "again").size(), 0u) << run.output;
}

namespace {

struct SignalCase {
    const char* name;
    const char* sent;  // signals to the batch's own process, after it found the first device
    int status;
    const char* result;  // of the first row in the log
    bool wholeSequence;  // the device got every line
    const char* said;    // on stderr; null: nothing to say
};

using named_rows::PrintTo;

class CliBatchSignals : public ::testing::TestWithParam<SignalCase> {};

}  // namespace

// A signal to the batch while a device is configured. The device's own process finishes it
// and logs its line, whatever happens to the batch; only a second interrupt within 5 s stops
// the device at once, and says it may be half-configured.
TEST_P(CliBatchSignals, TheDeviceInHandIsLogged) {
    NEEDS_ROOT("the lab");
    const SignalCase& c = GetParam();
    BenchRun run = RunBatch("mode\ndhcp\ndhcp\n", {kSlowDhcp});
    WriteFile(run.work + "/signal1", c.sent);
    Play(run, 2);

    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(LogLines(run, "mode\ndhcp\ndhcp\n"),
              Lines{std::string("1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,") + c.result + ",1,"})
        << run.output;
    ASSERT_EQ(run.logLines.size(), 3u) << run.output;  // the rows' record, the header, the line
    EXPECT_TRUE(std::regex_search(run.logLines[2], std::regex("^\\d{4}-\\d\\d-\\d\\dT")))
        << "the line has no time: " << run.logLines[2];
    EXPECT_EQ(Received(run, 1),
              (std::vector<std::string>{c.wholeSequence ? kDhcpBytes
                                                        : kOpened + "\r\n\r\nipaddress "
                                                                    "dhcp\r\n"}))
        << run.output;
    if (c.said) {
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
    EXPECT_EQ(StepsNamed(run.steps, "waiting").size(), 1u) << "no second row: " << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CliBatchSignals,
    ::testing::Values(
        // A closed terminal: treated like SIGTERM, the batch stops after the device.
        SignalCase{"Hangup", "HUP", 130, "configured", true, "stopping after the current device"},
        SignalCase{"Terminate", "TERM", 130, "configured", true,
                   "stopping after the current device"},
        // The batch's own process is gone; the device's process carries on and logs.
        SignalCase{"Kill", "KILL", 137, "configured", true, nullptr},
        SignalCase{"InterruptTwice", "INT INT", 130, "interrupted", false,
                   "the device may be half-configured"}),
    RowName);

// The results log on a full disk: the line that does not fit is said on stderr, the batch
// stops after that device, and the status is not 0. A run on that disk again (a service's
// restart) is refused before it waits for a device: it would configure the next device with
// the row whose line is missing.
TEST(CliBatchLab, FullDiskStopsAfterTheDevice) {
    NEEDS_ROOT("the lab");
    const std::string csv = "mode\ndhcp\ndhcp\n";
    BenchRun run = RunBatch(csv, {kDhcpThenRestart + "restart 30s\n"});
    // An 80 KiB tmpfs in a mount namespace of the run's own: one page taken by another file,
    // the log's page nearly full, the rest filled once the device has been found. The wrapper
    // gets the lab script's command line: bash, the script, WORK, the command line's path...
    const std::string full = run.work + "/full";
    WriteFile(run.work + "/on-full-disk.sh",
              "set -e\n"
              "mkdir -p " +
                  full +
                  "\n"
                  "mount -n -t tmpfs -o size=80k tmpfs " +
                  full +
                  "\n"
                  "head -c 4096 /dev/zero > " +
                  full +
                  "/other\n"
                  "{ echo '" +
                  RowsRecordLine(RowsDigest(PlanBatch(csv))) + "'; echo " + kResultsHeader +
                  "; head -c 3900 /dev/zero | "
                  "tr '\\0' '#'; echo; } > " +
                  full +
                  "/log.csv\n"
                  "( until grep -q '\"step\":\"found\"' " +
                  run.work +
                  "/cli.out 2>/dev/null; do sleep 0.02; done\n"
                  "  head -c 1M /dev/zero > " +
                  full +
                  "/filler 2>/dev/null || true ) &\n"
                  "status=0\n"
                  "LOG=" +
                  full +
                  "/log.csv \"$@\" || status=$?\n"
                  "wait\n"
                  "\"$4\" --accept-agreement --json --batch " +
                  run.work + "/batch.csv --log " + full + "/log.csv >" + run.work +
                  "/again.out 2>&1 || echo $? > " + run.work +
                  "/again.status\n"
                  "exit $status\n");
    Play(run, 2, "",
         "exec unshare --mount --propagation private -- bash " + run.work +
             "/on-full-disk.sh \"$@\"\n");

    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write the results log"), std::string::npos) << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "waiting").size(), 1u) << "no second row: " << run.output;
    EXPECT_EQ(Received(run, 1), (std::vector<std::string>{kDhcpBytes})) << run.output;

    const std::string again = ReadFile(run.work + "/again.out");
    EXPECT_EQ(ReadFile(run.work + "/again.status"), "2\n") << again;
    EXPECT_NE(again.find("cannot use the results log " + full +
                         "/log.csv: its disk is full (0 KiB free): make room there, or give a "
                         "log on another disk"),
              std::string::npos)
        << again;
    EXPECT_EQ(JsonSteps(again).size(), 1u) << "refused, nothing else: " << again;
}

// While the batch holds its rows' passwords it cannot be dumped or read by a debugger of the
// same user: the kernel then makes /proc/PID/status root's, not the user's.
TEST(CliBatchLab, NotDumpableWhilePasswordsAreHeld) {
    NEEDS_ROOT("the lab");
    const std::string work = LabWorkDir();
    const ProgramForUser cli(CLI_PATH);
    ASSERT_EQ(cli.Error(), "");
    // A folder the other user can read, a password file in it that others can read too.
    const std::string script = R"sh(
set -u
dir=$(mktemp -d /tmp/tvlab-dump.XXXXXX) && chmod 755 "$dir"
printf 'mode\npppoe,alice,Hunter2pw\n' > "$dir/batch.csv" && chmod 644 "$dir/batch.csv"
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
ip -n "$LAB_IAD_NS" link set lab0 down
setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_RUNTIME_DIR=/nonexistent \
    "$1" --accept-agreement --json --batch "$dir/batch.csv" > "$dir/out" 2> "$dir/err" &
pid=$!
for i in $(seq 100); do grep -q '"step":"waiting"' "$dir/out" && break; sleep 0.05; done
echo "@status_owner=$(stat -c %u /proc/$pid/status)"
echo "@process_uid=$(awk '/^Uid:/ {print $2}' /proc/$pid/status)"
kill -TERM $pid; wait $pid
cat "$dir/out" "$dir/err"
rm -rf "$dir"
)sh";
    WriteFile(work + "/dump.sh", script);
    const CliLabRun run = RunInLabNamespace("", "bash " + work + "/dump.sh " + cli.Path());
    EXPECT_NE(run.output.find("@process_uid=65534\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("@status_owner=0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("can be read by other users"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Hunter2pw"), std::string::npos) << run.output;
}

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// A batch without --ports keeps its metrics file as a station does, its one port named
// "host": the Prometheus client's own parser reads it, the device configured now counted by
// its port and result word beside the earlier attempt that the log held, its time in the
// histogram. JOURNAL_STREAM names a stream that standard error no longer is: no line gets a
// priority.
TEST(CliBatchLab, KeepsMetricsThatThePrometheusClientReads) {
    NEEDS_ROOT("the lab");
    const std::string csv = "mode\ndhcp\n";
    BenchRun run = RunBatch(csv, {kDhcpThenRestart});
    WriteFile(
        run.work + "/log.csv",
        RowsRecordLine(RowsDigest(PlanBatch(csv))) + "\n" + kResultsHeader +
            "\n2024-05-01T14:00:00+0000,1,02:00:00:00:00:09,192.168.100.1,dhcp,,,,,busy,1,\n");
    chmod((run.work + "/log.csv").c_str(), 0600);
    const std::string metrics = run.work + "/metrics";
    std::filesystem::create_directories(metrics);
    WriteFile(run.work + "/args", "--metrics-dir\n" + metrics + "\n");
    WriteFile(run.work + "/journal", "other");
    const double before = Now();
    Play(run, 1);
    const double after = Now();

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(LogLines(run, csv),
              (Lines{"1,02:00:00:00:00:09,192.168.100.1,dhcp,,,,,busy,1,",
                     "1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,1,"}))
        << run.output;
    const std::string file = metrics + "/" + kMetricsFileName;
    const ParsedMetrics parsed = ReadWithPrometheusClient(READ_PROM_SCRIPT, file);
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_EQ(parsed.families.at("tarnvex_results"), "counter");
    EXPECT_EQ(parsed.families.at("tarnvex_device_seconds"), "histogram");
    const std::string port = std::string("port=\"") + kOwnNetworkPort + "\"";
    const auto result = [&](const std::string& word) {
        return parsed.At("tarnvex_results_total{" + port + ",result=\"" + word + "\"}");
    };
    EXPECT_EQ(result("configured"), "1.0") << parsed.output;
    EXPECT_EQ(result("busy"), "1.0") << "from the log: " << parsed.output;
    double total = 0;
    for (const auto& [key, value] : parsed.samples) {
        if (key.rfind("tarnvex_results_total{", 0) == 0)
            total += std::stod(value);
    }
    EXPECT_EQ(total, 2) << parsed.output;
    EXPECT_EQ(parsed.At("tarnvex_device_seconds_count{" + port + "}"), "1.0") << parsed.output;
    EXPECT_EQ(parsed.At("tarnvex_port_busy{" + port + "}"), "0.0") << parsed.output;
    const double last = std::stod(parsed.At("tarnvex_last_result_timestamp_seconds{" + port + "}"));
    EXPECT_GE(last, before - 1);
    EXPECT_LE(last, after + 1);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(metrics + "/" + kMetricsTemporaryName));
    EXPECT_EQ(ReadFile(run.work + "/cli.err").find('<'), std::string::npos)
        << ReadFile(run.work + "/cli.err");
    std::printf("@batch-metrics configured=%s busy=%s device_seconds_sum=%s\n",
                result("configured").c_str(), result("busy").c_str(),
                parsed.At("tarnvex_device_seconds_sum{" + port + "}").c_str());
}

// Standard error is the journal's stream (JOURNAL_STREAM names the pipe it goes into): every
// line begins with its priority, so that `journalctl -p err` shows the busy device alone,
// the warning of a batch file others can read is a warning, the steps info and what -v adds
// debug. Standard output, the JSON objects, stays as it was.
TEST(CliBatchLab, EachLineToTheJournalSaysItsPriority) {
    NEEDS_ROOT("the lab");
    const std::string csv = "mode,user,password\ndhcp,,\npppoe,alice@isp,pw-alice\n";
    BenchRun run = RunBatch(csv, {kDhcpThenRestart, kBusy});
    chmod((run.work + "/batch.csv").c_str(), 0644);
    WriteFile(run.work + "/args", "-v\n");
    WriteFile(run.work + "/journal", "stream");
    Play(run, 2);

    EXPECT_EQ(run.status, 5) << run.output;
    const std::string err = ReadFile(run.work + "/cli.err");
    std::istringstream lines(err);
    std::map<char, int> byPriority;
    std::vector<std::string> errors;
    for (std::string line; std::getline(lines, line);) {
        const bool prefixed =
            line.size() > 3 && line[0] == '<' && line[1] >= '3' && line[1] <= '7' && line[2] == '>';
        EXPECT_TRUE(prefixed && line.compare(3, 18, "tarnvex-mini-cli: ") == 0) << line;
        if (!prefixed)
            continue;
        ++byPriority[line[1]];
        if (line[1] == '3')
            errors.push_back(line);
    }
    // What went wrong: the busy device's message, its English line and its result.
    ASSERT_GE(errors.size(), 3u) << err;
    for (const std::string& line : errors)
        EXPECT_TRUE(line.find("busy") != std::string::npos ||
                    line.find("\u6b63\u88ab\u7ba1\u7406") != std::string::npos ||
                    line.find("someone else") != std::string::npos)
            << line;
    EXPECT_NE(err.find("<3>tarnvex-mini-cli: row 2: busy: "), std::string::npos) << err;
    EXPECT_NE(err.find("<6>tarnvex-mini-cli: row 1: configured: The IAD is set up."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("<4>tarnvex-mini-cli: warning: "), std::string::npos) << err;
    EXPECT_NE(err.find("<6>tarnvex-mini-cli: row 1 of 2 (dhcp): waiting for an IAD"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("<7>tarnvex-mini-cli: < "), std::string::npos) << "the device's text";
    EXPECT_NE(err.find("<7>tarnvex-mini-cli: Pinging 192.168.100.1"), std::string::npos)
        << "the ping log";
    const std::string out = ReadFile(run.work + "/cli.out");
    std::istringstream outLines(out);
    for (std::string line; std::getline(outLines, line);)
        EXPECT_EQ(line.rfind("{\"", 0), 0u) << "standard output as it was: " << line;
    EXPECT_EQ(StepsNamed(run.steps, "result").size(), 2u) << out;
    std::printf("@journal err=%d warning=%d notice=%d info=%d debug=%d\n", byPriority['3'],
                byPriority['4'], byPriority['5'], byPriority['6'], byPriority['7']);
}
