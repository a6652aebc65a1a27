// Stations on one queue in the lab: a private PostgreSQL server (its Unix socket in a folder
// under /tmp, which every network namespace reaches), the queue made and filled by
// `tarnvex-mini-cli queue`, and stations of two ports each, each port cabled to an IAD
// namespace of its own where tests/cli/lab_station.sh plugs in one fake IAD after another.
// Which unbound row a device gets depends on which station claims first, so each device's
// bytes are checked against the row that the queue's export says it got.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cli/batch/batch_file.h"
#include "cli/batch/results_log.h"
#include "cli/service/metrics_file.h"
#include "cli_lab_fixture.h"
#include "iad_dialogues.h"
#include "needs_root.h"
#include "private_pg_server.h"
#include "prometheus_reader.h"
#include "queue/queue_schema.h"
#include "test_certificates.h"

namespace {

const std::string kOpened = kLoginBytes + kConfigModeBytes;

// A device that takes whatever row it is given: after the login and configuration mode it
// echoes every line, answers the address mode with the confirmation prompt, the confirmation
// with its restart, and every other line (the PPPoE account, the empty lines) with its prompt.
const std::string kAnyRow = kLoginDialogue + kConfigModeDialogue + R"(
echo on
answer "ipaddress " "\r\n[Y|N]:"
answer "y" "\r\nNetwork status changed,please wait...system will be resarted\r\n"
answer "" "\r\nIAD(config)#"
silence 30s
)";

// A DHCP device that takes `pause` before its confirmation prompt: long enough to be in the
// middle of its configuration when something happens to its station or the queue.
std::string SlowDhcp(const std::string& pause) {
    return kLoginDialogue + kConfigModeDialogue + kResyncDialogue +
           "expect \"ipaddress dhcp\\r\\n\"\nsleep " + pause +
           "\nsend \"ipaddress dhcp\\r\\n[Y|N]:\"\nexpect \"y\\r\\n\"\n"
           "send \"y\\r\\nNetwork status changed,please wait...system will be resarted\\r\\n\"\n";
}

// What a device that took the row restarts after: its lines, each preceded by an empty line.
// `row`: the values as set (a results line's: the mask the page proposes for an empty one),
// `password` the row's in its file.
std::string RowBytes(const std::map<std::string, std::string>& row, const std::string& password) {
    const std::string mode = row.at("mode");
    std::string bytes = kOpened + "\r\n\r\n";
    if (mode == "pppoe")
        bytes += "pppoe username " + row.at("user") + " password " + password + "\r\n\r\n";
    const std::string values =
        mode == "static" ? " " + row.at("ip") + " " + row.at("mask") + " " + row.at("gateway") : "";
    return bytes + "ipaddress " + mode + values + "\r\ny\r\n";
}

struct LabDevice {
    std::string mac;
    std::string scenario = kAnyRow;
    bool untilAlreadyDone = false;  // unplugged once its station says it has a row already
    std::string after{};            // a file it waits for before it is plugged in
};

struct LabStation {
    std::string name;
    std::vector<std::vector<LabDevice>> ports;  // per port, in order
    std::string interrupt{};                    // "COUNT SIGNAL...", as lab_station.sh takes it
    std::string wrap{};  // a command that the station runs under (a network of the test's)
    std::string args{};  // further arguments, one a line
};

struct StationRun : BenchRun {
    std::vector<std::string> ports;
};

// The folder of a station's run, made beforehand so that stations can wait for each other's
// files.
std::string StationWork(const LabStation& station) {
    const std::string work = LabWorkDir();
    for (size_t p = 0; p < station.ports.size(); ++p)
        std::filesystem::create_directories(work + "/port" + std::to_string(p + 1));
    return work;
}

// Plays the station's devices on ports of a lab of its own, with the queue `conninfo`.
StationRun PlayStation(const std::string& work, const std::string& conninfo,
                       const LabStation& station) {
    StationRun run;
    run.work = work;
    WriteFile(work + "/queue", conninfo);
    WriteFile(work + "/args", "--station\n" + station.name + "\n" + station.args);
    for (size_t p = 0; p < station.ports.size(); ++p) {
        const std::string dir = work + "/port" + std::to_string(p + 1);
        for (size_t d = 0; d < station.ports[p].size(); ++d) {
            const LabDevice& device = station.ports[p][d];
            const std::string base = dir + "/device" + std::to_string(d + 1);
            WriteFile(base + ".scn", device.scenario);
            WriteFile(base + ".mac", device.mac);
            if (device.untilAlreadyDone)
                WriteFile(base + ".until", "already-done");
            if (!device.after.empty())
                WriteFile(base + ".after", device.after);
        }
    }
    if (!station.interrupt.empty())
        WriteFile(work + "/interrupt", station.interrupt);
    const std::string line =
        "XDG_RUNTIME_DIR=" + work + " XDG_CONFIG_HOME=" + work + "/config " + NETNS_LAB +
        " --ports " + std::to_string(station.ports.size()) + " -- " + station.wrap +
        " bash -c 'echo \"@ports=$LAB_PORTS\"; exec bash " + STATION_SCRIPT + " \"$@\"' station " +
        work + " " + CLI_PATH + " " + FAKE_IAD_PATH + " 2>&1";
    PlayBench(run, line);
    if (const size_t at = run.output.find("@ports="); at != std::string::npos) {
        std::istringstream names(run.output.substr(at + 7, run.output.find('\n', at) - at - 7));
        for (std::string name; std::getline(names, name, ',');)
            run.ports.push_back(name);
    }
    return run;
}

std::vector<std::string> Received(const StationRun& run, size_t port, size_t device) {
    return ReceivedBy(run.work + "/port" + std::to_string(port) + "/transcript" +
                      std::to_string(device));
}

struct CliRun {
    int status = -1;
    std::string output;
};

// tarnvex-mini-cli with `args` (shell words), its standard output and error together.
CliRun Cli(const std::string& args) {
    CliRun run;
    if (FILE* pipe = popen((std::string(CLI_PATH) + " " + args + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            run.output.append(buffer, n);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

std::string Quoted(const std::string& word) {
    return "'" + word + "'";
}

// The lines of a CSV file below its header, each by its header's names; the first line (the
// record of the queue) and comments skipped.
std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& text) {
    std::vector<std::map<std::string, std::string>> records;
    std::vector<std::string> header;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        auto fields = SplitCsvLine(line);
        if (!fields)
            continue;
        if (header.empty()) {
            header = *fields;
            continue;
        }
        std::map<std::string, std::string> record;
        for (size_t i = 0; i < header.size() && i < fields->size(); ++i)
            record[header[i]] = (*fields)[i];
        records.push_back(std::move(record));
    }
    return records;
}

// A field of a CSV record; empty when its file has no such column.
std::string Field(const std::map<std::string, std::string>& record, const char* name) {
    const auto it = record.find(name);
    return it == record.end() ? "" : it->second;
}

class QueueLab : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "the lab needs root";
        START_PRIVATE_PG(server);
        conninfo = server.Conninfo();
    }

    CliRun Queue(const std::string& words) { return Cli("queue " + words); }

    // The queue made and `csv` imported through the command line.
    void Fill(const std::string& csv, const std::string& initOptions = "") {
        const CliRun init = Queue("init " + Quoted(conninfo) + " " + initOptions);
        ASSERT_EQ(init.status, 0) << init.output;
        EXPECT_NE(init.output.find("made the queue"), std::string::npos) << init.output;
        std::cout << "$ tarnvex-mini-cli queue init CONNINFO " << initOptions << "\n"
                  << init.output;
        rows = LabWorkDir() + "/rows.csv";
        WriteFile(rows, csv);
        chmod(rows.c_str(), 0600);
        const CliRun import = Queue("import " + Quoted(conninfo) + " " + rows);
        ASSERT_EQ(import.status, 0) << import.output;
        std::cout << "$ tarnvex-mini-cli queue import CONNINFO rows.csv\n" << import.output;
        fileRows.clear();
        for (auto& record : CsvRecords(csv))
            fileRows[record["label"]] = record;
    }

    // The queue's export, read back.
    std::vector<std::map<std::string, std::string>> Export() {
        const std::string file = LabWorkDir() + "/export.csv";
        const CliRun exported = Queue("export " + Quoted(conninfo) + " " + file);
        EXPECT_EQ(exported.status, 0) << exported.output;
        const std::string text = ReadFile(file);
        std::cout << "$ tarnvex-mini-cli queue export CONNINFO export.csv\n"
                  << exported.output << text;
        return CsvRecords(text);
    }

    QJsonObject Status() {
        const CliRun people = Queue("status " + Quoted(conninfo));
        std::cout << "$ tarnvex-mini-cli queue status CONNINFO\n" << people.output;
        const CliRun json = Cli("--json queue status " + Quoted(conninfo));
        EXPECT_EQ(json.status, 0) << json.output;
        const std::vector<QJsonObject> objects = JsonSteps(json.output);
        return objects.empty() ? QJsonObject{} : objects.back();
    }

    // Each configured line of the export: its device got exactly its row's bytes, on the
    // one connection it got, on the port and station the line names.
    void ExpectEachDeviceGotItsRow(const std::vector<std::map<std::string, std::string>>& lines,
                                   const std::map<std::string, const StationRun*>& stations,
                                   const std::map<std::string, std::pair<size_t, size_t>>& where) {
        for (const auto& line : lines) {
            if (line.at("result") != "configured")
                continue;
            const std::string& mac = line.at("mac");
            SCOPED_TRACE(mac + " on row " + line.at("row"));
            ASSERT_TRUE(where.count(mac)) << "no such device was plugged in";
            const auto [port, device] = where.at(mac);
            const StationRun& run = *stations.at(line.at("station"));
            ASSERT_LT(port - 1, run.ports.size());
            EXPECT_EQ(line.at("port"), run.ports[port - 1]);
            const auto& written = fileRows.at(line.at("label"));
            for (const char* field : {"mode", "user", "ip", "gateway"})
                EXPECT_EQ(line.at(field), Field(written, field)) << field;
            EXPECT_EQ(Received(run, port, device),
                      std::vector<std::string>{RowBytes(line, Field(written, "password"))})
                << run.output;
        }
    }

    PrivatePgServer server;
    std::string conninfo;
    std::string rows;
    std::map<std::string, std::map<std::string, std::string>> fileRows;  // by label
};

// Two stations with two ports each draw one queue of eight rows at once, three of them bound
// to a device. Every row is configured once, each device with exactly its row's bytes, the
// bound rows on their devices wherever those turned up; a device configured on one station
// that turns up on the other gets no connection there; the export names each row's port and
// station, and the passwords are nowhere in what the stations print.
TEST_F(QueueLab, TwoStationsOfTwoPortsDrawOneQueue) {
    Fill(
        "mode,user,password,ip,mask,gateway,mac,label\n"
        "dhcp,,,,,,02:00:00:0a:01:01,r1\n"
        "pppoe,alice@isp,pw-alice,,,,,r2\n"
        "static,,,192.168.1.10,255.255.255.0,192.168.1.1,,r3\n"
        "pppoe,bob@isp,pw-bob,,,,02:00:00:0a:02:02,r4\n"
        "dhcp,,,,,,,r5\n"
        "static,,,10.0.0.5,,10.0.0.1,02-00-00-0B-01-01,r6\n"
        "pppoe,carol@isp,pw-carol,,,,,r7\n"
        "dhcp,,,,,,,r8\n");
    LabStation a{"station-a",
                 {{{"02:00:00:0a:01:01"}, {"02:00:00:0a:01:02"}},
                  {{"02:00:00:0a:02:01"}, {"02:00:00:0a:02:02"}}}};
    const std::string workA = StationWork(a);
    LabStation b{"station-b",
                 {{{"02:00:00:0b:01:01"}, {"02:00:00:0b:01:02"}},
                  {{"02:00:00:0b:02:01"},
                   {"02:00:00:0a:01:01", kAnyRow, true, workA + "/port1/unplugged1"},
                   {"02:00:00:0b:02:03"}}}};
    const std::string workB = StationWork(b);
    StationRun runA, runB;
    std::thread first([&] { runA = PlayStation(workA, conninfo, a); });
    std::thread second([&] { runB = PlayStation(workB, conninfo, b); });
    first.join();
    second.join();
    ASSERT_EQ(runA.ports.size(), 2u) << runA.output;
    ASSERT_EQ(runB.ports.size(), 2u) << runB.output;
    EXPECT_EQ(runA.status, 0) << runA.output;
    EXPECT_EQ(runB.status, 0) << runB.output;

    const auto lines = Export();
    ASSERT_EQ(lines.size(), 8u);
    std::set<std::string> macs, rowNumbers;
    for (const auto& line : lines) {
        EXPECT_EQ(line.at("result"), "configured") << line.at("row");
        EXPECT_EQ(line.at("attempt"), "1");
        macs.insert(line.at("mac"));
        rowNumbers.insert(line.at("row"));
    }
    EXPECT_EQ(macs.size(), 8u) << "no device was configured twice";
    EXPECT_EQ(rowNumbers.size(), 8u) << "no row went to two devices";
    std::map<std::string, std::string> labelOf;
    for (const auto& line : lines)
        labelOf[line.at("mac")] = line.at("label");
    EXPECT_EQ(labelOf["02:00:00:0a:01:01"], "r1");
    EXPECT_EQ(labelOf["02:00:00:0a:02:02"], "r4");
    EXPECT_EQ(labelOf["02:00:00:0b:01:01"], "r6");
    for (const auto& line : lines) {
        if (line.at("label") == "r6") {
            EXPECT_EQ(line.at("mask"), "255.0.0.0") << "the class default, as the page has it";
        }
    }
    ExpectEachDeviceGotItsRow(lines, {{"station-a", &runA}, {"station-b", &runB}},
                              {{"02:00:00:0a:01:01", {1, 1}},
                               {"02:00:00:0a:01:02", {1, 2}},
                               {"02:00:00:0a:02:01", {2, 1}},
                               {"02:00:00:0a:02:02", {2, 2}},
                               {"02:00:00:0b:01:01", {1, 1}},
                               {"02:00:00:0b:01:02", {1, 2}},
                               {"02:00:00:0b:02:01", {2, 1}},
                               {"02:00:00:0b:02:03", {2, 3}}});
    // Station A's first device, seen again on station B, is not configured there.
    EXPECT_EQ(Received(runB, 2, 2), std::vector<std::string>{}) << runB.output;
    const auto seen = StepsNamed(runB.steps, "already-done");
    ASSERT_EQ(seen.size(), 1u) << runB.output;
    EXPECT_EQ(seen[0]["mac"].toString(), "02:00:00:0a:01:01");
    EXPECT_NE(runB.output.find("station station-a, port " + runA.ports[0]), std::string::npos)
        << runB.output;
    // Both drew at once: each station configured devices while the other had rows in hand.
    EXPECT_GE(StepsNamed(runA.steps, "found").size(), 4u);
    EXPECT_GE(StepsNamed(runB.steps, "found").size(), 4u);

    const QJsonObject status = Status();
    EXPECT_EQ(status["pending"].toInt(), 0);
    EXPECT_EQ(status["configured"].toInt(), 8);
    EXPECT_TRUE(status["in_hand"].toArray().isEmpty());
    EXPECT_TRUE(status["needs_check"].toArray().isEmpty());
    // Each station's own log holds its lines, in the queue's columns.
    for (const StationRun* run : {&runA, &runB}) {
        ASSERT_GE(run->logLines.size(), 2u);
        EXPECT_EQ(run->logLines[1], kQueueResultsHeader);
        for (const char* secret : {"pw-alice", "pw-bob", "pw-carol"}) {
            EXPECT_EQ(run->output.find(secret), std::string::npos) << run->output;
            EXPECT_EQ(ReadFile(run->work + "/log.csv").find(secret), std::string::npos);
        }
    }
    EXPECT_EQ(runA.logLines.size() + runB.logLines.size(), 4u + 8u);
}

// A station killed (SIGKILL) while its device is being configured: the device's process
// finishes and logs its line, but the queue hears nothing, and once the station has been
// silent for the queue's silent time (shortened here) status shows its row needs-check, with
// the station and port. The station started again with its log writes the late result.
TEST_F(QueueLab, AStationKilledInTheMiddleLeavesItsRowNeedsCheck) {
    Fill("mode,mac,label\ndhcp,02:00:00:0c:01:01,slow\n", "--silent-after 3");
    LabStation killed{"station-k", {{{"02:00:00:0c:01:01", SlowDhcp("3s")}}, {}}, "1 KILL"};
    const std::string work = StationWork(killed);
    const StationRun run = PlayStation(work, conninfo, killed);
    ASSERT_EQ(run.ports.size(), 2u) << run.output;
    EXPECT_EQ(run.status, 128 + SIGKILL) << run.output;
    std::this_thread::sleep_for(std::chrono::seconds(4));

    QJsonObject status = Status();
    const QJsonArray check = status["needs_check"].toArray();
    ASSERT_EQ(check.size(), 1) << QJsonDocument(status).toJson().toStdString();
    EXPECT_EQ(check[0].toObject()["station"].toString(), "station-k");
    EXPECT_EQ(check[0].toObject()["port_name"].toString().toStdString(), run.ports[0]);
    EXPECT_EQ(check[0].toObject()["mac"].toString(), "02:00:00:0c:01:01");
    EXPECT_EQ(status["configured"].toInt(), 0);
    EXPECT_EQ(status["pending"].toInt(), 0) << "never back to pending on its own";
    // The device was configured all the same, and its line is in the station's log.
    EXPECT_EQ(Received(run, 1, 1), std::vector<std::string>{RowBytes({{"mode", "dhcp"}}, "")});
    ASSERT_EQ(run.logLines.size(), 3u) << run.output;
    EXPECT_NE(run.logLines[2].find(",configured,1,slow," + run.ports[0] + ",station-k"),
              std::string::npos)
        << run.logLines[2];

    // Started again with its log (no row left: it ends at once), in a network of loopback
    // alone, where the machine's own network cannot be reached.
    const std::string output =
        CommandOutput("XDG_RUNTIME_DIR=" + work + " XDG_CONFIG_HOME=" + work +
                      "/config unshare --net " + CLI_PATH + " --accept-agreement --json --queue " +
                      Quoted(conninfo) + " --station station-k --log " + work + "/log.csv 2>&1");
    status = Status();
    EXPECT_EQ(status["configured"].toInt(), 1) << output;
    EXPECT_TRUE(status["needs_check"].toArray().isEmpty()) << output;
}

// The server goes away while two devices are being configured, and comes back a few seconds
// later: the devices in hand finish, their results wait, the devices plugged in meanwhile
// wait for their rows, and once the server is back every result is written once.
TEST_F(QueueLab, AStationThatLosesTheServerWritesEachResultOnce) {
    Fill("mode,label\ndhcp,r1\ndhcp,r2\ndhcp,r3\ndhcp,r4\n");
    LabStation station{"station-l",
                       {{{"02:00:00:0d:01:01", SlowDhcp("3s")}, {"02:00:00:0d:01:02"}},
                        {{"02:00:00:0d:02:01", SlowDhcp("3s")}, {"02:00:00:0d:02:02"}}}};
    const std::string work = StationWork(station);
    std::atomic<bool> stopped{false}, restarted{false};
    std::thread outage([&] {
        // Both first devices found, and so in hand: the server stops for 8 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline &&
               StepsNamed(JsonSteps(ReadFile(work + "/cli.out")), "found").size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string why;
        stopped = server.Stop(&why);
        std::this_thread::sleep_for(std::chrono::seconds(8));
        restarted = server.Start(&why);
    });
    const StationRun run = PlayStation(work, conninfo, station);
    outage.join();
    ASSERT_TRUE(stopped && restarted);
    ASSERT_EQ(run.ports.size(), 2u) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "queue-lost").size(), 1u) << run.output;
    EXPECT_GE(StepsNamed(run.steps, "queue-back").size(), 1u) << run.output;

    const auto lines = Export();
    ASSERT_EQ(lines.size(), 4u) << run.output;
    std::set<std::pair<std::string, std::string>> attempts;
    for (const auto& line : lines)
        attempts.insert({line.at("row"), line.at("attempt")});
    EXPECT_EQ(attempts.size(), 4u) << "each attempt once";
    ASSERT_EQ(run.logLines.size(), 6u) << run.output;
    ExpectEachDeviceGotItsRow(lines, {{"station-l", &run}},
                              {{"02:00:00:0d:01:01", {1, 1}},
                               {"02:00:00:0d:01:02", {1, 2}},
                               {"02:00:00:0d:02:01", {2, 1}},
                               {"02:00:00:0d:02:02", {2, 2}}});
    const QJsonObject status = Status();
    EXPECT_EQ(status["configured"].toInt(), 4);
}

// The queue over TLS with sslmode=verify-full against a server certificate the test makes: the
// server listens on 127.0.0.1 of a network namespace of the test's own, where the station runs
// too (its ports are the lab's), the owner and the station's role log in with passwords from
// PGPASSFILE, and the station's role may claim and record and nothing more. A server the
// station cannot verify is refused, and a password written into the words is never shown.
TEST_F(QueueLab, StationsOverTlsVerifyTheServer) {
    constexpr const char* kOwnerPassword = "Own3r-Pa55";
    constexpr const char* kStationPassword = "St4tion-Pa55";
    std::string why;
    ASSERT_TRUE(server.Stop(&why)) << why;
    // The test's thread alone moves into a network of its own; the lab's namespaces are named.
    ASSERT_TRUE(EnterPrivateNetwork(&why)) << why;
    const std::string dir = LabWorkDir();
    ASSERT_TRUE(MakeTestCertificates(dir, &why)) << why;
    PrivatePgServer tls{{"listen_addresses=127.0.0.1", "port=5432", "ssl=on",
                         "ssl_cert_file=../server.crt", "ssl_key_file=../server.key"}};
    ASSERT_TRUE(tls.Init(&why)) << why;
    ASSERT_TRUE(tls.PutFile("data/pg_hba.conf",
                            "local all all trust\nhostssl all all 127.0.0.1/32 scram-sha-256\n",
                            &why))
        << why;
    ASSERT_TRUE(tls.PutFile("server.crt", ReadFile(dir + "/server.crt"), &why)) << why;
    ASSERT_TRUE(tls.PutFile("server.key", ReadFile(dir + "/server.key"), &why)) << why;
    ASSERT_TRUE(tls.Start(&why)) << why;
    {
        auto superuser = PgConnection::Open(tls.Conninfo());
        ASSERT_TRUE(superuser.ok()) << superuser.error().message;
        // The test's own constants: a role's password cannot be a bound parameter.
        for (const std::string& statement :
             {std::string("CREATE ROLE line_owner LOGIN PASSWORD '") + kOwnerPassword + "'",
              std::string("CREATE DATABASE line OWNER line_owner"),
              std::string("CREATE ROLE tarnvex_station NOLOGIN"),
              std::string("CREATE ROLE station1 LOGIN PASSWORD '") + kStationPassword +
                  "' IN ROLE tarnvex_station"}) {
            auto done = superuser->Exec(statement);
            ASSERT_TRUE(done.ok()) << done.error().message;
        }
    }
    const std::string passfile = dir + "/pgpass";
    std::ofstream(passfile) << "127.0.0.1:5432:line:line_owner:" << kOwnerPassword << "\n"
                            << "127.0.0.1:5432:line:station1:" << kStationPassword << "\n";
    chmod(passfile.c_str(), 0600);
    setenv("PGPASSFILE", passfile.c_str(), 1);
    const auto uri = [&](const std::string& user, const std::string& ca) {
        return "postgresql://" + user +
               "@127.0.0.1:5432/line?sslmode=verify-full&sslrootcert=" + dir + "/" + ca;
    };
    conninfo = uri("line_owner", "ca.crt");
    Fill("mode,user,password,label\npppoe,tls@isp,pw-tls,t1\ndhcp,,,t2\n");
    {
        auto owner = PgConnection::Open(conninfo);
        ASSERT_TRUE(owner.ok()) << owner.error().message;
        for (const char* grant : StationRoleGrants()) {
            auto granted = owner->Exec(grant);
            ASSERT_TRUE(granted.ok()) << granted.error().message;
        }
    }
    // The station's role reads nothing of the queue's tables.
    const CliRun denied = Queue("status " + Quoted(uri("station1", "ca.crt")));
    EXPECT_EQ(denied.status, 1) << denied.output;
    EXPECT_NE(denied.output.find("permission denied"), std::string::npos) << denied.output;

    const std::string self = "/proc/" + std::to_string(getpid()) + "/task/" +
                             std::to_string(syscall(SYS_gettid)) + "/ns/net";
    LabStation station{"station-tls",
                       {{{"02:00:00:0e:01:01"}}, {{"02:00:00:0e:02:01"}}},
                       "",
                       "nsenter --net=" + self};
    const StationRun run = PlayStation(StationWork(station), uri("station1", "ca.crt"), station);
    ASSERT_EQ(run.ports.size(), 2u) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("on the queue in database line on 127.0.0.1 port 5432 as station1"),
              std::string::npos)
        << run.output;
    const auto lines = Export();
    ASSERT_EQ(lines.size(), 2u) << run.output;
    ExpectEachDeviceGotItsRow(lines, {{"station-tls", &run}},
                              {{"02:00:00:0e:01:01", {1, 1}}, {"02:00:00:0e:02:01", {2, 1}}});
    EXPECT_EQ(run.output.find("pw-tls"), std::string::npos);

    // Another authority: the station does not start; no port waits for a device.
    LabStation refused{"station-tls", {{}}, "", "nsenter --net=" + self};
    const StationRun other =
        PlayStation(StationWork(refused), uri("station1", "other.crt"), refused);
    EXPECT_EQ(other.status, 1) << other.output;
    EXPECT_NE(other.output.find("certificate verify failed"), std::string::npos) << other.output;
    EXPECT_TRUE(StepsNamed(other.steps, "waiting").empty()) << other.output;
    // A password written into the words: a warning, and the password nowhere.
    const CliRun written =
        Queue("status 'postgresql://line_owner:" + std::string(kOwnerPassword) +
              "@127.0.0.1:5432/line?sslmode=verify-full&sslrootcert=" + dir + "/other.crt'");
    EXPECT_EQ(written.status, 1) << written.output;
    EXPECT_NE(written.output.find("the CONNINFO holds a password"), std::string::npos);
    EXPECT_EQ(written.output.find(kOwnerPassword), std::string::npos) << written.output;
    unsetenv("PGPASSFILE");
}

// Without --ports the station has one port, the machine's own network (the lab's pc
// namespace here), named "host" in the queue: the device there gets its row's bytes, and the
// station ends with the queue's last row. Without --log it keeps its results beside its
// runtime marker, in a file of its own (mode 0600).
TEST_F(QueueLab, TheOwnNetworkIsAStationOfOnePort) {
    Fill("mode,user,password,label\npppoe,own@isp,pw-own,o1\n");
    const std::string runtime = LabWorkDir();
    const CliLabRun run = RunInLabNamespace(
        kAnyRow, "env XDG_RUNTIME_DIR=" + runtime + " " + CLI_PATH +
                     " --accept-agreement --json --queue " + Quoted(conninfo) + " --station own");
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.connections.size(), 1u) << run.output;
    const auto lines = Export();
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_EQ(lines[0].at("port"), "host");
    EXPECT_EQ(lines[0].at("station"), "own");
    EXPECT_EQ(lines[0].at("result"), "configured");
    EXPECT_EQ(run.connections[0].received, RowBytes(lines[0], "pw-own"));
    EXPECT_EQ(run.output.find("pw-own"), std::string::npos) << run.output;
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tarnvex-mini-cli-queue-", 0) == 0)
            kept.push_back(entry.path().string());
    }
    ASSERT_EQ(kept.size(), 1u) << run.output;
    struct stat st {};
    ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto logged = CsvRecords(ReadFile(kept[0]));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].at("station"), "own");
    EXPECT_EQ(logged[0].at("port"), "");
    EXPECT_EQ(logged[0].at("result"), "configured");
}

}  // namespace

// A station on the queue keeps its metrics as a station on a file does: each port's results
// by cause word, read by the Prometheus client's own parser once the station has ended.
TEST_F(QueueLab, AStationOnTheQueueKeepsItsMetrics) {
    Fill("mode,label\ndhcp,r1\ndhcp,r2\n");
    const std::string metrics = LabWorkDir();
    LabStation station{"station-m", {{{"02:00:00:0e:01:01"}}, {{"02:00:00:0e:02:01"}}}};
    station.args = "--metrics-dir\n" + metrics + "\n";
    const StationRun run = PlayStation(StationWork(station), conninfo, station);
    ASSERT_EQ(run.ports.size(), 2u) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;

    const ParsedMetrics parsed =
        ReadWithPrometheusClient(READ_PROM_SCRIPT, metrics + "/" + kMetricsFileName);
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    for (const std::string& port : run.ports) {
        EXPECT_EQ(parsed.At("tarnvex_results_total{port=\"" + port + "\",result=\"configured\"}"),
                  "1.0")
            << port << ": " << parsed.output;
        EXPECT_EQ(parsed.At("tarnvex_device_seconds_count{port=\"" + port + "\"}"), "1.0")
            << port << ": " << parsed.output;
    }
    EXPECT_EQ(Status()["configured"].toInt(), 2);
}
