// A batch on a station of ports in the lab: three port namespaces, each cabled to an IAD
// namespace of its own, where tests/cli/lab_station.sh plugs in one fake IAD after another
// (each a process with a MAC of its own). Every port sees its own 192.168.100.1; the batch's
// processes reach each device through its port alone.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch/batch_file.h"
#include "cli/batch/log_resume.h"
#include "cli/batch/results_log.h"
#include "cli/service/metrics_file.h"
#include "cli/service/prometheus_text.h"
#include "cli/service/results_log_tally.h"
#include "cli_lab_fixture.h"
#include "iad_dialogues.h"
#include "named_rows.h"
#include "needs_root.h"
#include "notify_receiver.h"
#include "prometheus_reader.h"

namespace {

const std::string kLogin = kLoginDialogue + kConfigModeDialogue;
const std::string kOpened = kLoginBytes + kConfigModeBytes;

// A configuration after which the device restarts by itself: `command` (a line before the
// address mode, or empty), the address mode, the confirmation.
std::string Restarting(const std::string& command, const std::string& mode,
                       const std::string& pause = "") {
    std::string scenario = kLogin + kResyncDialogue;
    if (!command.empty())
        scenario +=
            "expect \"" + command + "\\r\\n\"\nsend \"" + command + "\\r\\nIAD(config)#\"\n";
    scenario +=
        "expect \"ipaddress " + mode + "\\r\\n\"\n" + pause + "send \"ipaddress " + mode +
        "\\r\\n[Y|N]:\"\n" +
        "expect \"y\\r\\n\"\n"
        "send \"y\\r\\nNetwork status changed,please wait...system will be resarted\\r\\n\"\n";
    return scenario;
}
std::string RestartingBytes(const std::string& command, const std::string& mode) {
    return kOpened + "\r\n\r\n" + (command.empty() ? "" : command + "\r\n\r\n") + "ipaddress " +
           mode + "\r\ny\r\n";
}
// A device someone else manages: "too many!" after the login.
const std::string kBusy =
    kLoginDialogue.substr(0, kLoginDialogue.rfind("send")) + "send \"\\r\\ntoo many!\\r\\n\"\n";

struct Device {
    std::string scenario;
    std::string mac;  // empty: the script's own, 02:00:00:00:0P:0D
    int turn = 1;     // plugged in once the batch has noticed TURN-1 devices on any port
    double boot = 0;  // seconds from its plugging in to its first answer
    bool untilAlreadyDone = false;
    int results = 1;  // its row's results (its attempts) before it is unplugged
};

struct StationRun : BenchRun {
    std::vector<std::string> ports;  // the port namespaces, in order
};

// Plays `devices` (per port, in order) with the batch `csv` on three ports. `interrupt`:
// "COUNT SIGNAL..." as lab_station.sh takes it; `args`: more arguments, one a line; `log`: the
// results log the run appends to, as it is before the run; `files`: more of the script's
// files in its work folder (its name -> what it holds).
StationRun PlayStation(const std::string& csv, const std::vector<std::vector<Device>>& devices,
                       const std::string& interrupt = "", const std::string& args = "",
                       const std::string& log = "", const std::string& cli = CLI_PATH,
                       const std::map<std::string, std::string>& files = {}) {
    StationRun run;
    run.work = LabWorkDir();
    for (const auto& [name, text] : files)
        WriteFile(run.work + "/" + name, text);
    WriteFile(run.work + "/batch.csv", csv);
    chmod((run.work + "/batch.csv").c_str(), 0600);
    if (!args.empty())
        WriteFile(run.work + "/args", args);
    if (!log.empty()) {
        WriteFile(run.work + "/log.csv", log);
        chmod((run.work + "/log.csv").c_str(), 0600);
    }
    for (size_t p = 0; p < devices.size(); ++p) {
        const std::string dir = run.work + "/port" + std::to_string(p + 1);
        std::filesystem::create_directories(dir);
        for (size_t d = 0; d < devices[p].size(); ++d) {
            const Device& device = devices[p][d];
            const std::string base = dir + "/device" + std::to_string(d + 1);
            WriteFile(base + ".scn", device.scenario);
            if (!device.mac.empty())
                WriteFile(base + ".mac", device.mac);
            WriteFile(base + ".turn", std::to_string(device.turn));
            WriteFile(base + ".boot", std::to_string(device.boot));
            if (device.untilAlreadyDone)
                WriteFile(base + ".until", "already-done");
            WriteFile(base + ".results", std::to_string(device.results));
        }
    }
    if (!interrupt.empty())
        WriteFile(run.work + "/interrupt", interrupt);
    // The script names its ports in its own output, so the test can tell them apart.
    const std::string line = "XDG_RUNTIME_DIR=" + run.work + " XDG_CONFIG_HOME=" + run.work +
                             "/config " + NETNS_LAB + " --ports " + std::to_string(devices.size()) +
                             " -- bash -c 'echo \"@ports=$LAB_PORTS\"; exec bash " +
                             STATION_SCRIPT + " \"$@\"' station " + run.work + " " + cli + " " +
                             FAKE_IAD_PATH + " 2>&1";
    PlayBench(run, line);
    if (const size_t at = run.output.find("@ports="); at != std::string::npos) {
        std::istringstream names(run.output.substr(at + 7, run.output.find('\n', at) - at - 7));
        for (std::string name; std::getline(names, name, ',');)
            run.ports.push_back(name);
    }
    return run;
}

// What device `device` (from 1) of port `port` (from 1) received, one entry per connection.
std::vector<std::string> Received(const StationRun& run, int port, int device) {
    return ReceivedBy(run.work + "/port" + std::to_string(port) + "/transcript" +
                      std::to_string(device));
}

// The log's lines without their time, in the log's order, by row; none when the log does not
// begin with the record of `csv`'s rows and the columns of a batch on ports.
std::multimap<int, std::string> LogLinesByRow(const StationRun& run, const std::string& csv) {
    std::multimap<int, std::string> rows;
    const std::vector<std::string>& lines = run.logLines;
    if (lines.size() < 2 || lines[0] != RowsRecordLine(RowsDigest(PlanBatch(csv))) ||
        lines[1] != kPortResultsHeader)
        return rows;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string rest = lines[i].substr(lines[i].find(',') + 1);
        rows.emplace(std::atoi(rest.c_str()), rest);
    }
    return rows;
}

// The same with one line per row.
std::map<int, std::string> LogByRow(const StationRun& run, const std::string& csv) {
    std::map<int, std::string> rows;
    for (const auto& [row, line] : LogLinesByRow(run, csv))
        rows[row] = line;
    return rows;
}

std::vector<QJsonObject> OnPort(const std::vector<QJsonObject>& steps, const std::string& port) {
    std::vector<QJsonObject> on;
    for (const QJsonObject& step : steps) {
        if (step["port_name"].toString().toStdString() == port)
            on.push_back(step);
    }
    return on;
}

}  // namespace

// Six rows on three ports whose devices come and go at different times. Every row is used
// once, in the file's order, by whichever port has a device; each device gets exactly its
// row's bytes on the one connection it gets; a MAC configured on one port is not configured
// again when it turns up on another; a device that refuses fails its row alone; the log holds
// every row with its port.
TEST(StationLab, SixRowsOnThreePorts) {
    NEEDS_ROOT("the lab");
    const std::string again = "02:00:00:00:01:01";  // port 1's first device, later on port 3
    StationRun run = PlayStation(
        "mode\n"
        "dhcp\n"
        "pppoe,alice@isp,pw-alice\n"
        "static,192.168.1.10,255.255.255.0,192.168.1.1\n"
        "dhcp\n"
        "pppoe,bob@isp,pw-bob\n"
        "dhcp\n",
        {{Device{Restarting("", "dhcp"), "", 1, 0},
          Device{Restarting("pppoe username bob@isp password pw-bob", "pppoe"), "", 6, 0.3}},
         {Device{Restarting("pppoe username alice@isp password pw-alice", "pppoe"), "", 2, 0.5},
          Device{kBusy, "", 4, 0.2}},
         {Device{Restarting("", "static 192.168.1.10 255.255.255.0 192.168.1.1"), "", 3, 1},
          Device{Restarting("", "dhcp"), again, 5, 0, true},
          Device{Restarting("", "dhcp"), "", 7, 0.4}}});
    ASSERT_EQ(run.ports.size(), 3u) << run.output;

    EXPECT_EQ(run.status, 5) << "the first row not configured is the busy one: " << run.output;
    ASSERT_EQ(run.logLines.size(), 8u) << run.output;
    EXPECT_EQ(run.logLines[1],
              "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label,port");
    const std::map<int, std::string> rows = LogByRow(run, ReadFile(run.work + "/batch.csv"));
    const std::string& p1 = run.ports[0];
    const std::string& p2 = run.ports[1];
    const std::string& p3 = run.ports[2];
    EXPECT_EQ(rows,
              (std::map<int, std::string>{
                  {1, "1,02:00:00:00:01:01,192.168.100.1,dhcp,,,,,configured,1,," + p1},
                  {2, "2,02:00:00:00:02:01,192.168.100.1,pppoe,alice@isp,,,,configured,1,," + p2},
                  {3,
                   "3,02:00:00:00:03:01,192.168.100.1,static,,192.168.1.10,255.255.255.0,"
                   "192.168.1.1,configured,1,," +
                       p3},
                  {4, "4,02:00:00:00:02:02,192.168.100.1,dhcp,,,,,busy,1,," + p2},
                  {5, "5,02:00:00:00:01:02,192.168.100.1,pppoe,bob@isp,,,,configured,1,," + p1},
                  {6, "6,02:00:00:00:03:03,192.168.100.1,dhcp,,,,,configured,1,," + p3}}))
        << run.output;

    using Bytes = std::vector<std::string>;
    EXPECT_EQ(Received(run, 1, 1), Bytes{RestartingBytes("", "dhcp")}) << run.output;
    EXPECT_EQ(Received(run, 1, 2),
              Bytes{RestartingBytes("pppoe username bob@isp password pw-bob", "pppoe")});
    EXPECT_EQ(Received(run, 2, 1),
              Bytes{RestartingBytes("pppoe username alice@isp password pw-alice", "pppoe")});
    EXPECT_EQ(Received(run, 2, 2), Bytes{kLoginBytes});
    EXPECT_EQ(Received(run, 3, 1),
              Bytes{RestartingBytes("", "static 192.168.1.10 255.255.255.0 192.168.1.1")});
    EXPECT_EQ(Received(run, 3, 2), Bytes{}) << "a MAC with a result gets no connection";
    EXPECT_EQ(Received(run, 3, 3), Bytes{RestartingBytes("", "dhcp")});

    const auto seenAgain = StepsNamed(OnPort(run.steps, p3), "already-done");
    ASSERT_EQ(seenAgain.size(), 1u) << run.output;
    EXPECT_EQ(seenAgain[0]["mac"].toString().toStdString(), again);
    EXPECT_EQ(StepsNamed(run.steps, "already-done").size(), 1u) << run.output;
    // Every step of a device names its port; each port's rows are its own.
    for (const QJsonObject& step : StepsNamed(run.steps, "found")) {
        const int row = step["row"].toInt();
        EXPECT_NE(rows.at(row).find("," + step["port_name"].toString().toStdString()),
                  std::string::npos)
            << row;
    }
    const auto summary = StepsNamed(run.steps, "summary");
    ASSERT_EQ(summary.size(), 4u) << run.output;  // the run's, then each port's
    EXPECT_EQ(summary[0]["configured"].toInt(), 5);
    EXPECT_EQ(summary[0]["failed"].toInt(), 1);
    EXPECT_EQ(run.output.find("pw-alice"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("pw-bob"), std::string::npos) << run.output;
    // Without a terminal every line of the dialogue says its port.
    EXPECT_NE(run.output.find("tarnvex-mini-cli: [" + p2 + "] row 4: "), std::string::npos)
        << run.output;
}

// The station as its service runs it, as near as the lab gets without systemd: a mount
// namespace of its own with the system, /run and /run/netns read-only (the test's folder
// aside), and nothing but the unit's capabilities (CAP_SYS_ADMIN, CAP_NET_RAW), without new
// privileges. Its ports work, and the log it leaves seeds metrics that the Prometheus
// client's own parser reads, each result counted by port and result word.
TEST(StationLab, RunsWithTheUnitsCapabilitiesAloneAndItsLogSeedsTheMetrics) {
    NEEDS_ROOT("the lab");
    const std::string sandbox = LabWorkDir();
    const std::string keep = std::filesystem::path(sandbox).parent_path().string();
    WriteFile(sandbox + "/outer.sh",
              "#!/bin/sh\n"
              "exec unshare --mount --propagation slave -- sh -c '\n"
              "  mount --bind \"$0\" \"$0\" || exit 97\n"
              "  for m in / /run /run/netns; do\n"
              "    ! mountpoint -q $m || mount -o remount,bind,ro $m || exit 97\n"
              "  done\n"
              "  exec setpriv --bounding-set=-all,+sys_admin,+net_raw --inh-caps=-all \\\n"
              "    --no-new-privs -- sh \"" +
                  sandbox + "/inner.sh\" \"$@\"' '" + keep + "' \"$@\"\n");
    WriteFile(sandbox + "/inner.sh",
              "probe() { if touch \"$1\" 2>/dev/null; then rm -f \"$1\"; echo writable; else "
              "echo read-only; fi; }\n"
              "{ grep ^CapBnd /proc/self/status; grep ^NoNewPrivs /proc/self/status;\n"
              "  echo \"etc $(probe /etc/tarnvex-probe)\"; echo \"netns $(probe "
              "/run/netns/tarnvex-probe)\"; "
              "} >\"" +
                  sandbox +
                  "/sandbox\"\n"
                  "exec " CLI_PATH " \"$@\"\n");
    chmod((sandbox + "/outer.sh").c_str(), 0755);
    StationRun run = PlayStation("mode\ndhcp\ndhcp\n",
                                 {{Device{Restarting("", "dhcp"), "", 1}}, {Device{kBusy, "", 2}}},
                                 "", "", "", sandbox + "/outer.sh");
    ASSERT_EQ(run.ports.size(), 2u) << run.output;
    // CAP_SYS_ADMIN is bit 21, CAP_NET_RAW bit 13.
    EXPECT_EQ(ReadFile(sandbox + "/sandbox"),
              "CapBnd:\t0000000000202000\nNoNewPrivs:\t1\netc read-only\nnetns read-only\n")
        << run.output;
    EXPECT_EQ(run.status, 5) << run.output;  // the second row's device was busy
    EXPECT_EQ(Received(run, 1, 1), std::vector<std::string>{RestartingBytes("", "dhcp")})
        << run.output;
    ASSERT_EQ(run.logLines.size(), 4u) << run.output;  // its rows' digest, the header, two rows

    std::string error;
    const std::optional<LogTally> tally = TallyResultsLogFile(run.work + "/log.csv", "", &error);
    ASSERT_TRUE(tally) << error;
    StationMetrics metrics(run.ports);
    tally->SeedInto(metrics);
    const std::string dir = run.work + "/metrics";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(ReplaceMetricsFile(dir, RenderMetrics(metrics), &error)) << error;
    const ParsedMetrics parsed =
        ReadWithPrometheusClient(READ_PROM_SCRIPT, dir + "/" + kMetricsFileName);
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    const auto result = [&](const std::string& port, const std::string& word) {
        return parsed.At("tarnvex_results_total{port=\"" + port + "\",result=\"" + word + "\"}");
    };
    EXPECT_EQ(result(run.ports[0], "configured"), "1.0") << parsed.output;
    EXPECT_EQ(result(run.ports[1], "busy"), "1.0") << parsed.output;
    EXPECT_EQ(result(run.ports[1], "configured"), "0.0") << parsed.output;
    double total = 0;
    for (const auto& [key, value] : parsed.samples) {
        if (key.rfind("tarnvex_results_total{", 0) == 0)
            total += std::stod(value);
    }
    EXPECT_EQ(total, 2);
    EXPECT_NE(parsed.At("tarnvex_last_result_timestamp_seconds{port=\"" + run.ports[0] + "\"}"),
              "(none)");
}

namespace {

struct StopCase {
    const char* name;
    const char* sent;    // to the batch, once two ports have found their devices
    const char* result;  // of both rows in hand
    bool wholeSequence;
    const char* said;
};

using named_rows::PrintTo;

class StationStop : public ::testing::TestWithParam<StopCase> {};

}  // namespace

// Ctrl+C while two ports configure: both devices are finished and logged, no port takes
// another device, and the status says the batch was stopped. A second Ctrl+C within 5 s ends
// both at once, each logged as interrupted.
TEST_P(StationStop, WhileTwoPortsConfigure) {
    NEEDS_ROOT("the lab");
    const StopCase& c = GetParam();
    // Port 3's device would be the third; it answers only after the stop.
    const std::string slow = Restarting("", "dhcp", "sleep 3s\n");
    StationRun run = PlayStation("mode\ndhcp\ndhcp\ndhcp\n",
                                 {{Device{slow, "", 1, 0}},
                                  {Device{slow, "", 2, 0.2}},
                                  {Device{Restarting("", "dhcp"), "", 3, 2}}},
                                 std::string("2 ") + c.sent);
    ASSERT_EQ(run.ports.size(), 3u) << run.output;

    EXPECT_EQ(run.status, 130) << run.output;
    ASSERT_EQ(run.logLines.size(), 4u) << run.output;
    const std::map<int, std::string> rows = LogByRow(run, "mode\ndhcp\ndhcp\ndhcp\n");
    EXPECT_EQ(rows.at(1), "1,02:00:00:00:01:01,192.168.100.1,dhcp,,,,," + std::string(c.result) +
                              ",1,," + run.ports[0]);
    EXPECT_EQ(rows.at(2), "2,02:00:00:00:02:01,192.168.100.1,dhcp,,,,," + std::string(c.result) +
                              ",1,," + run.ports[1]);
    const std::string bytes =
        c.wholeSequence ? RestartingBytes("", "dhcp") : kOpened + "\r\n\r\nipaddress dhcp\r\n";
    EXPECT_EQ(Received(run, 1, 1), std::vector<std::string>{bytes}) << run.output;
    EXPECT_EQ(Received(run, 2, 1), std::vector<std::string>{bytes}) << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "found").size(), 2u) << "no third device: " << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(run.ports[0] + " and " + run.ports[1]), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("stopped after 2 of 3 rows"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StationStop,
    ::testing::Values(StopCase{"Interrupt", "INT", "configured", true,
                               "stopping after the devices being configured on"},
                      StopCase{"InterruptTwice", "INT INT", "interrupted", false,
                               "stopping now: the devices on"}),
    RowName);

namespace {

// Hangs up at its first "y"; takes the configuration on its next connection.
const std::string kHangsUpOnce = kDhcpHangUpAtYesDialogue + "connection\n" + Restarting("", "dhcp");
const std::string& kRefusesTheLogin = kLoginRefusedDialogue;

using Bytes = std::vector<std::string>;
using Lines = std::vector<std::string>;

// The lines of `row` in the log, in its order.
Lines OfRow(const std::multimap<int, std::string>& log, int row) {
    Lines lines;
    for (auto [at, end] = log.equal_range(row); at != end; ++at)
        lines.push_back(at->second);
    return lines;
}

}  // namespace

// A station's run goes on from its log as a batch does: the device configured before gets no
// connection on its port, the busy row's device is configured on the other; a third run has
// nothing left, connects to neither device on the cables and ends with status 0.
TEST(StationLab, ARerunGoesOnFromItsLog) {
    NEEDS_ROOT("the lab");
    const std::string csv = "mode\ndhcp\ndhcp\n";
    const std::string dhcp = Restarting("", "dhcp");
    StationRun first = PlayStation(csv, {{Device{dhcp, "", 1, 0}}, {Device{kBusy, "", 2, 0.2}}});
    ASSERT_EQ(first.ports.size(), 2u) << first.output;
    ASSERT_EQ(first.status, 5) << first.output;
    const auto firstLog = LogByRow(first, csv);
    ASSERT_EQ(firstLog.size(), 2u) << first.output;
    EXPECT_NE(firstLog.at(1).find(",configured,1,,"), std::string::npos) << first.output;
    EXPECT_NE(firstLog.at(2).find(",busy,1,,"), std::string::npos) << first.output;

    StationRun second = PlayStation(csv,
                                    {{Device{dhcp, "02:00:00:00:01:01", 1, 0, true}},
                                     {Device{dhcp, "02:00:00:00:02:01", 2, 0.2}}},
                                    "", "", ReadFile(first.work + "/log.csv"));
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("1 of 2 rows already configured in " + second.work + "/log.csv"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(Received(second, 1, 1), Bytes{}) << "configured before: " << second.output;
    EXPECT_EQ(Received(second, 2, 1), Bytes{RestartingBytes("", "dhcp")}) << second.output;
    const auto secondLog = LogLinesByRow(second, csv);
    EXPECT_EQ(OfRow(secondLog, 2).size(), 2u) << second.output;
    EXPECT_NE(OfRow(secondLog, 2).back().find(",configured,1,," + second.ports[1]),
              std::string::npos)
        << second.output;

    StationRun third = PlayStation(csv, {{Device{dhcp, "", 1, 0}}, {Device{dhcp, "", 1, 0}}}, "",
                                   "", ReadFile(second.work + "/log.csv"));
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_NE(third.output.find("2 of 2 rows already configured in " + third.work +
                                "/log.csv: nothing left to do"),
              std::string::npos)
        << third.output;
    EXPECT_EQ(StepsNamed(third.steps, "found").size(), 0u) << third.output;
    EXPECT_EQ(Received(third, 1, 1), Bytes{}) << third.output;
    EXPECT_EQ(Received(third, 2, 1), Bytes{}) << third.output;
    EXPECT_EQ(LogLinesByRow(third, csv).size(), 3u) << "nothing appended";
    std::printf("@station-rerun status=%d steps=%zu connections=%zu\n", third.status,
                third.steps.size(), Received(third, 1, 1).size() + Received(third, 2, 1).size());
}

// A row bound to the second port's device stands first: the first port's device takes the
// DHCP row after it, byte for byte, and the bound row waits for its own device.
TEST(StationLab, ABoundRowWaitsForItsDevice) {
    NEEDS_ROOT("the lab");
    const std::string csv =
        "mode,user,password,mac\npppoe,bob@isp,pw-bob,02:00:00:00:02:01\ndhcp,,,\n";
    StationRun run = PlayStation(
        csv, {{Device{Restarting("", "dhcp"), "", 1, 0}},
              {Device{Restarting("pppoe username bob@isp password pw-bob", "pppoe"), "", 2, 0.2}}});
    ASSERT_EQ(run.ports.size(), 2u) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Received(run, 1, 1), Bytes{RestartingBytes("", "dhcp")}) << run.output;
    EXPECT_EQ(Received(run, 2, 1),
              Bytes{RestartingBytes("pppoe username bob@isp password pw-bob", "pppoe")})
        << run.output;
    EXPECT_EQ(
        LogByRow(run, csv),
        (std::map<int, std::string>{
            {1, "1,02:00:00:00:02:01,192.168.100.1,pppoe,bob@isp,,,,configured,1,," + run.ports[1]},
            {2, "2,02:00:00:00:01:01,192.168.100.1,dhcp,,,,,configured,1,," + run.ports[0]}}))
        << run.output;
    EXPECT_EQ(run.output.find("pw-bob"), std::string::npos) << run.output;
}

// With --retry 1 on a station: the device that hangs up at its "y" is tried again on its own
// port and configured; the one that refuses the login on the other port is not tried again.
TEST(StationLab, RetriesByCause) {
    NEEDS_ROOT("the lab");
    const std::string csv = "mode\ndhcp\ndhcp\n";
    Device hangsUp{kHangsUpOnce, "", 1, 0};
    hangsUp.results = 2;
    StationRun run =
        PlayStation(csv, {{hangsUp}, {Device{kRefusesTheLogin, "", 2, 0.2}}}, "", "--retry\n1\n");
    ASSERT_EQ(run.ports.size(), 2u) << run.output;
    EXPECT_EQ(run.status, 4) << run.output;
    const auto log = LogLinesByRow(run, csv);
    const std::string& p1 = run.ports[0];
    EXPECT_EQ(OfRow(log, 1),
              (Lines{"1,02:00:00:00:01:01,192.168.100.1,dhcp,,,,,hung-up,1,," + p1,
                     "1,02:00:00:00:01:01,192.168.100.1,dhcp,,,,,configured,2,," + p1}))
        << run.output;
    EXPECT_EQ(OfRow(log, 2),
              Lines{"2,02:00:00:00:02:01,192.168.100.1,dhcp,,,,,refused-login,1,," + run.ports[1]})
        << run.output;
    EXPECT_EQ(Received(run, 1, 1),
              (Bytes{RestartingBytes("", "dhcp"), RestartingBytes("", "dhcp")}))
        << run.output;
    EXPECT_EQ(Received(run, 2, 1), Bytes{kLoginBytes}) << run.output;
    const auto retries = StepsNamed(run.steps, "retry");
    ASSERT_EQ(retries.size(), 1u) << run.output;
    EXPECT_EQ(retries[0]["port_name"].toString().toStdString(), p1);
    const auto summary = StepsNamed(run.steps, "summary");
    ASSERT_FALSE(summary.empty()) << run.output;
    EXPECT_EQ(summary[0]["configured"].toInt(), 1) << "rows, not attempts";
    EXPECT_EQ(summary[0]["failed"].toInt(), 1) << run.output;
    std::printf("@station-retry connections1=%zu connections2=%zu\n", Received(run, 1, 1).size(),
                Received(run, 2, 1).size());
}

namespace {

// What a service manager hears while a run lasts: every datagram on a socket of the test's own,
// read as it comes (a sender waits once ten are queued unread).
class ManagerOfTheRun {
  public:
    explicit ManagerOfTheRun(const std::string& socket) : m_socket(socket) {
        m_reader = std::thread([this] {
            while (!m_done) {
                pollfd one{m_socket.Fd(), POLLIN, 0};
                if (poll(&one, 1, 100) > 0)
                    m_heard.push_back(m_socket.Next());
            }
            for (const std::string& late : m_socket.All())
                m_heard.push_back(late);
        });
    }
    ~ManagerOfTheRun() { Heard(); }
    bool Bound() const { return m_socket.Bound(); }
    // Everything heard; the reading ends.
    const std::vector<std::string>& Heard() {
        m_done = true;
        if (m_reader.joinable())
            m_reader.join();
        return m_heard;
    }

  private:
    NotifyReceiver m_socket;
    std::atomic<bool> m_done{false};
    std::vector<std::string> m_heard;
    std::thread m_reader;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// The station as its unit runs it: $NOTIFY_SOCKET names a socket of the test's, standard error
// is the journal's stream, the metrics file in a folder of its own, --retry 1. READY=1 comes
// once both ports are watched, a STATUS= line as each device comes and goes, STOPPING=1 at
// the first interrupt, which comes while port 1 pauses before its device's second attempt:
// that attempt never begins, while port 2's device, in hand, is finished. The metrics count
// each port's result, and each line of standard error says its priority.
TEST(StationLab, TellsItsServiceManagerAndStartsNoAttemptAfterTheStop) {
    NEEDS_ROOT("the lab");
    const std::string manager = LabWorkDir();
    ManagerOfTheRun heard(manager + "/notify");
    ASSERT_TRUE(heard.Bound());
    const std::string metrics = manager + "/metrics";
    std::filesystem::create_directories(metrics);
    Device hangsUp{kHangsUpOnce, "", 2, 0};
    hangsUp.results = 2;  // it stays on its cable for the attempt that must not come
    ASSERT_EQ(setenv("NOTIFY_SOCKET", (manager + "/notify").c_str(), 1), 0);
    StationRun run = PlayStation("mode\ndhcp\ndhcp\ndhcp\n",
                                 {{hangsUp}, {Device{Restarting("", "dhcp", "sleep 4s\n"), "", 1}}},
                                 "1 INT", "--retry\n1\n--metrics-dir\n" + metrics + "\n", "",
                                 CLI_PATH, {{"interrupt-step", "retry"}, {"journal", "stream"}});
    unsetenv("NOTIFY_SOCKET");
    const std::vector<std::string>& said = heard.Heard();
    ASSERT_EQ(run.ports.size(), 2u) << run.output;
    const std::string& p1 = run.ports[0];
    const std::string& p2 = run.ports[1];

    EXPECT_EQ(run.status, 130) << run.output;
    const std::string csv = "mode\ndhcp\ndhcp\ndhcp\n";
    EXPECT_EQ(LogLinesByRow(run, csv),
              (std::multimap<int, std::string>{
                  {1, "1,02:00:00:00:02:01,192.168.100.1,dhcp,,,,,configured,1,," + p2},
                  {2, "2,02:00:00:00:01:01,192.168.100.1,dhcp,,,,,hung-up,1,," + p1}}))
        << run.output;
    EXPECT_EQ(Received(run, 1, 1).size(), 1u) << "no second attempt: " << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "retry").size(), 1u) << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "again").size(), 0u) << run.output;

    // What the service manager heard, in order.
    ASSERT_GE(said.size(), 3u) << run.output;
    const std::string waiting =
        p1 < p2 ? p1 + " waiting, " + p2 + " waiting" : p2 + " waiting, " + p1 + " waiting";
    EXPECT_EQ(said.front(), "READY=1\nSTATUS=" + waiting + "; 0 configured");
    size_t stopping = said.size();
    for (size_t i = 0; i < said.size(); ++i) {
        EXPECT_TRUE(said[i].rfind(i == 0 ? "READY=1\n" : "STATUS=", 0) == 0 ||
                    said[i].rfind("STOPPING=1\nSTATUS=stopping: ", 0) == 0)
            << said[i];
        if (Has(said[i], "STOPPING=1")) {
            EXPECT_EQ(stopping, said.size()) << "STOPPING=1 twice";
            stopping = i;
        }
    }
    ASSERT_LT(stopping, said.size()) << run.output;
    EXPECT_TRUE(Has(said[stopping], p2 + " configuring")) << said[stopping];
    EXPECT_TRUE(Has(said[stopping], "0 configured, 1 hung-up")) << said[stopping];
    EXPECT_TRUE(std::any_of(said.begin(), said.begin() + stopping, [&](const std::string& s) {
        return Has(s, p1 + " configuring") && Has(s, p2 + " configuring");
    })) << "both ports configured at once";
    for (size_t i = stopping + 1; i < said.size(); ++i) {
        EXPECT_EQ(said[i].rfind("STATUS=stopping: ", 0), 0u) << said[i];
        EXPECT_FALSE(Has(said[i], p1 + " configuring")) << "a new attempt: " << said[i];
    }
    EXPECT_TRUE(Has(said.back(), "1 configured, 1 hung-up")) << said.back();

    // The metrics, as the Prometheus client's parser reads them.
    const ParsedMetrics parsed =
        ReadWithPrometheusClient(READ_PROM_SCRIPT, metrics + "/" + kMetricsFileName);
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    const auto result = [&](const std::string& port, const std::string& word) {
        return parsed.At("tarnvex_results_total{port=\"" + port + "\",result=\"" + word + "\"}");
    };
    EXPECT_EQ(result(p2, "configured"), "1.0") << parsed.output;
    EXPECT_EQ(result(p1, "hung-up"), "1.0") << parsed.output;
    EXPECT_EQ(result(p1, "configured"), "0.0") << parsed.output;
    EXPECT_EQ(parsed.At("tarnvex_device_seconds_count{port=\"" + p2 + "\"}"), "1.0");
    for (const std::string& port : run.ports)
        EXPECT_EQ(parsed.At("tarnvex_port_busy{port=\"" + port + "\"}"), "0.0") << port;

    // Standard error in the journal: every line with its priority, the devices' processes'
    // too; the stop a notice, the hung-up attempt an error.
    const std::string err = ReadFile(run.work + "/cli.err");
    std::istringstream lines(err);
    int errors = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.size() > 3 && line[0] == '<' && line[1] >= '3' && line[1] <= '7' &&
                    line[2] == '>')
            << line;
        if (line.rfind("<3>", 0) == 0) {
            ++errors;
            EXPECT_TRUE(Has(line, "[" + p1 + "]")) << "only port 1's device failed: " << line;
        }
    }
    EXPECT_GT(errors, 0) << err;
    EXPECT_TRUE(
        Has(err, "<5>tarnvex-mini-cli: stopping after the devices being configured on " + p2))
        << err;
    EXPECT_TRUE(Has(err, "<3>tarnvex-mini-cli: [" + p1 + "] row 2: hung-up")) << err;
    EXPECT_TRUE(Has(err, "<6>tarnvex-mini-cli: [" + p2 + "] row 1: configured")) << err;
    EXPECT_FALSE(Has(ReadFile(run.work + "/cli.out"), "\n<")) << "standard output as it was";
    for (const std::string& datagram : said) {
        std::string line = datagram;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::printf("@notify %s\n", line.c_str());
    }
    std::printf("@station-service notifications=%zu errors=%d ready=\"%s\"\n", said.size(), errors,
                said.front().substr(8).c_str());
    std::filesystem::remove_all(manager);
}

// `ports setup`, `list` and `teardown` on veth interfaces and a VLAN in a namespace of the
// test's own; a port's lock against a second batch, beside a batch on the plain network.
TEST(StationLab, PortsCommandOnVethInterfaces) {
    NEEDS_ROOT("network namespaces");
    const std::string work = LabWorkDir();
    const std::string command = "unshare --net --mount --propagation private -- bash " +
                                std::string(PORTS_SCRIPT) + " " + work + " " + CLI_PATH + " 2>&1";
    const std::string output = CommandOutput(command);
    // Each step's status and what it wrote, as the script leaves them.
    const auto status = [&](const std::string& step) {
        return std::atoi(ReadFile(work + "/" + step + ".status").c_str());
    };
    const auto text = [&](const std::string& step) { return ReadFile(work + "/" + step + ".out"); };
    const auto has = [&](const std::string& step, const std::string& what) {
        return text(step).find(what) != std::string::npos;
    };
    ASSERT_TRUE(has("done", "all steps")) << output;

    struct Refused {
        const char* step;
        int status;
        const char* said;
    };
    for (const Refused& r :
         {Refused{"bad-name", 2, "name 1 is a character other than"},
          Refused{"option-name", 2, "name 1 is a name that starts with '-'"},
          Refused{"missing", 1, "tvp-none: there is no such interface here"},
          Refused{"default-route", 1, "carries this machine's default route"},
          Refused{"loopback", 1, "it is the loopback interface"},
          Refused{"second-batch", 1, "the port tvp-a is in use by another batch"},
          Refused{"teardown-busy", 1, "a batch is running on it"},
          Refused{"teardown-foreign", 1,
                  "tvp-foreign: it is no port of tarnvex-mini-cli (it has no mark in "
                  "/run/tarnvex-mini/ports) and is left alone"},
          Refused{"teardown-vpn", 1, "tvp-vpn: it is no port of tarnvex-mini-cli"}}) {
        SCOPED_TRACE(r.step);
        EXPECT_EQ(status(r.step), r.status) << text(r.step);
        EXPECT_TRUE(has(r.step, r.said)) << text(r.step);
    }
    EXPECT_EQ(status("setup"), 0) << text("setup");
    EXPECT_TRUE(has("setup",
                    "tvp-a: a port now, 192.168.100.2/24, the route to 1.1.1.1 via "
                    "192.168.100.1"))
        << text("setup");
    // Inside the port: loopback up, the interface with the address, the route.
    EXPECT_TRUE(has("inside-a", "lo UP")) << text("inside-a");
    EXPECT_TRUE(has("inside-a", "tvp-a 192.168.100.2/24")) << text("inside-a");
    EXPECT_TRUE(has("inside-a", "1.1.1.1 via 192.168.100.1 dev tvp-a")) << text("inside-a");
    EXPECT_TRUE(has("inside-vlan", "tvp-b.101 192.168.100.2/24")) << text("inside-vlan");
    EXPECT_FALSE(has("host-after-setup", "tvp-a@")) << text("host-after-setup");
    EXPECT_EQ(status("setup-again"), 0) << text("setup-again");
    EXPECT_TRUE(has("setup-again", "tvp-a: a port already")) << text("setup-again");
    // What setup marks, root's alone, and which namespace it is.
    EXPECT_EQ(text("marks"),
              "/run/tarnvex-mini 755 root directory\n/run/tarnvex-mini/ports 755 root directory\n"
              "/run/tarnvex-mini/ports/tvp-a 644 root regular file\n");
    EXPECT_TRUE(
        std::regex_match(text("mark-a"), std::regex("port tvp-a\ninterface tvp-a\nnamespace-inode "
                                                    "[1-9][0-9]*\nnamespace-cookie [0-9]+\n")))
        << text("mark-a");

    // The list: each port, its link state (the VLAN's veth below it is down: no carrier),
    // and the batch running on it.
    EXPECT_EQ(status("list"), 0) << text("list");
    EXPECT_TRUE(has("list", "PORT")) << text("list");
    EXPECT_NE(text("list").find("tvp-a      up          192.168.100.2/24    running"),
              std::string::npos)
        << text("list");
    EXPECT_NE(text("list").find("tvp-b.101  no-carrier  192.168.100.2/24    -"), std::string::npos)
        << text("list");
    EXPECT_TRUE(has("list-json", "\"link\":\"up\"")) << text("list-json");
    EXPECT_TRUE(has("list-json", "\"in_use\":true")) << text("list-json");
    // A batch on the plain network (the wizard's marker) runs beside the batch on the port.
    EXPECT_TRUE(has("plain-batch", "\"step\":\"waiting\"")) << text("plain-batch");
    EXPECT_FALSE(has("plain-batch", "running now")) << text("plain-batch");

    EXPECT_EQ(status("teardown-a"), 0) << text("teardown-a");
    EXPECT_TRUE(has("teardown-a", "tvp-a: removed, the interface is back in this network"))
        << text("teardown-a");
    EXPECT_TRUE(has("host-after-teardown-a", "tvp-a@")) << text("host-after-teardown-a");
    EXPECT_EQ(status("teardown-all"), 0) << text("teardown-all");
    EXPECT_TRUE(has("teardown-all", "tvp-b.101: removed")) << text("teardown-all");
    EXPECT_TRUE(has("teardown-all",
                    "tvp-c: its namespace is another one now, left alone; its mark is "
                    "removed"))
        << text("teardown-all");
    // Every port removed; the namespaces of other programs left as they were.
    EXPECT_EQ(text("netns-left"), "tvp-c\ntvp-foreign\ntvp-vpn\n");
    EXPECT_EQ(text("marks-left"), "");
    EXPECT_TRUE(has("vpn-after", "tvp-vpn@")) << text("vpn-after");
    EXPECT_FALSE(has("list", "tvp-vpn")) << text("list");
    EXPECT_FALSE(has("list", "tvp-foreign")) << text("list");
    EXPECT_TRUE(has("host-after-teardown-all", "tvp-b.101@")) << text("host-after-teardown-all");
    EXPECT_TRUE(has("list-empty", "no ports")) << text("list-empty");
}
