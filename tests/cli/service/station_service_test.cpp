// The station's service pieces fed by the batch loop's events: what the service manager hears
// and when, what the metrics file holds after each result and on its schedule, and which
// folders the file may be kept in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/service/metrics_file.h"
#include "cli/service/prometheus_text.h"
#include "cli/service/station_service.h"
#include "needs_root.h"
#include "notify_receiver.h"
#include "stream_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A log that a station on usb0 and usb1 left: a row tried twice, then configured, on usb0.
const std::string kLog =
    "# tarnvex-mini-cli results of the rows sha256:00\n"
    "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label,port\n"
    "2024-05-01T14:00:00+0000,1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,hung-up,1,,usb0\n"
    "2024-05-01T14:00:10+0000,1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,2,,usb0\n";

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class StationServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("tarnvex-service-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "metrics");
        chmod(m_dir.c_str(), 0755);
        chmod((m_dir / "metrics").c_str(), 0755);
        m_human = std::tmpfile();
        m_machine = std::tmpfile();
    }
    void TearDown() override {
        std::fclose(m_human);
        std::fclose(m_machine);
        fs::remove_all(m_dir);
    }
    std::string Dir(const std::string& name = "metrics") const { return (m_dir / name).string(); }

    fs::path m_dir;
    FILE* m_human = nullptr;
    FILE* m_machine = nullptr;
};

}  // namespace

// READY=1 once the ports are watched, with the ports and the counts the log left; a STATUS=
// line after each event that changes it, and none for one that does not; STOPPING=1 at the
// first interrupt, the devices still in hand on its line.
TEST_F(StationServiceTest, TellsTheManagerReadyEachChangeAndTheStop) {
    const std::string socket = Dir("notify");
    NotifyReceiver manager(socket);
    ASSERT_TRUE(manager.Bound());
    Progress progress(false, Progress::Verbosity::Normal, m_human, m_machine);
    StationService service({"usb0", "usb1"}, SystemdNotifier(socket), progress);
    std::string error;
    ASSERT_TRUE(service.Seed(kLog, "host", &error)) << error;
    service.PortUp("usb0", true);  // before READY=1: no status of its own
    EXPECT_FALSE(manager.Pending());

    service.Ready();
    EXPECT_EQ(manager.Next(),
              "READY=1\nSTATUS=usb0 link up, usb1 waiting; 1 configured, 1 hung-up");
    service.PortBusy("usb0", true);
    EXPECT_EQ(manager.Next(), "STATUS=usb0 configuring, usb1 waiting; 1 configured, 1 hung-up");
    service.PortBusy("usb0", true);
    service.PortUp("usb0", true);
    EXPECT_FALSE(manager.Pending()) << "nothing changed";
    service.PortUp("usb1", true);
    service.PortBusy("usb1", true);
    EXPECT_EQ(manager.All(),
              (std::vector<std::string>{
                  "STATUS=usb0 configuring, usb1 link up; 1 configured, 1 hung-up",
                  "STATUS=usb0 configuring, usb1 configuring; 1 configured, 1 hung-up"}));
    service.PortBusy("usb0", false);
    service.Result("usb0", "no-reply", 42);
    EXPECT_EQ(manager.All(),
              (std::vector<std::string>{
                  "STATUS=usb0 link up, usb1 configuring; 1 configured, 1 hung-up",
                  "STATUS=usb0 link up, usb1 configuring; 1 configured, 1 hung-up, 1 no-reply"}));

    service.Stopping({"usb1"});
    EXPECT_EQ(manager.Next(),
              "STOPPING=1\nSTATUS=stopping: usb0 link up, usb1 configuring; 1 configured, 1 "
              "hung-up, 1 no-reply");
    service.PortBusy("usb1", false);
    service.Result("usb1", "configured", 30);
    EXPECT_EQ(manager.All().back(),
              "STATUS=stopping: usb0 link up, usb1 link up; 2 configured, 1 hung-up, 1 no-reply");
    EXPECT_EQ(StreamText(m_human), "") << "no metrics folder: nothing to warn of";
}

// The file is written at the schedule's first chance, after every result at once, and holds
// what the metrics hold: the log's attempts counted, each device's time in the histogram.
TEST_F(StationServiceTest, KeepsTheMetricsFileAfterEachResultAndOnSchedule) {
    Progress progress(false, Progress::Verbosity::Normal, m_human, m_machine);
    StationService service({kOwnNetworkPort}, SystemdNotifier(), progress);
    std::string error;
    std::optional<MetricsFolder> folder = MetricsFolder::Open(Dir(), &error);
    ASSERT_TRUE(folder) << error;
    service.KeepMetricsIn(std::move(*folder));
    // A batch without --ports logs no port: its lines count under the one port's name.
    const std::string plain =
        "# tarnvex-mini-cli results of the rows sha256:00\n"
        "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label\n"
        "2024-05-01T14:00:00+0000,1,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,busy,1,\n";
    ASSERT_TRUE(service.Seed(plain, kOwnNetworkPort, &error)) << error;
    const fs::path file = m_dir / "metrics" / kMetricsFileName;

    PeriodicTasks tasks;
    service.Schedule(tasks, 5s);
    const PeriodicTasks::Clock::time_point t0{10s};
    tasks.RunDue(t0);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Read(file), RenderMetrics(service.Metrics()));
    EXPECT_NE(Read(file).find("tarnvex_results_total{port=\"host\",result=\"busy\"} 1\n"),
              std::string::npos)
        << Read(file);

    service.Result(kOwnNetworkPort, "configured", 17.5);
    const std::string after = Read(file);
    EXPECT_EQ(after, RenderMetrics(service.Metrics())) << "written at once, not at 5 s";
    EXPECT_NE(after.find("tarnvex_results_total{port=\"host\",result=\"configured\"} 1\n"),
              std::string::npos);
    EXPECT_NE(after.find("tarnvex_device_seconds_bucket{port=\"host\",le=\"20.0\"} 1\n"),
              std::string::npos);
    EXPECT_NE(after.find("tarnvex_device_seconds_sum{port=\"host\"} 17.5\n"), std::string::npos);
    EXPECT_NE(after.find("tarnvex_last_result_timestamp_seconds{port=\"host\"}"),
              std::string::npos);

    service.PortUp(kOwnNetworkPort, true);
    EXPECT_EQ(Read(file), after) << "a gauge waits for the schedule";
    tasks.RunDue(t0 + 5s);
    EXPECT_NE(Read(file).find("tarnvex_port_up{port=\"host\"} 1\n"), std::string::npos);
    EXPECT_EQ(StreamText(m_human), "");
}

// A folder that stops taking the file is said once, and the station goes on.
TEST_F(StationServiceTest, SaysOnceThatTheFileCannotBeWritten) {
    Progress progress(false, Progress::Verbosity::Normal, m_human, m_machine);
    StationService service({"usb0"}, SystemdNotifier(), progress);
    std::string error;
    std::optional<MetricsFolder> folder = MetricsFolder::Open(Dir(), &error);
    ASSERT_TRUE(folder) << error;
    service.KeepMetricsIn(std::move(*folder));
    fs::remove_all(m_dir / "metrics");  // the folder held open is gone
    service.Result("usb0", "configured", 10);
    service.Result("usb0", "configured", 10);
    const std::string said = StreamText(m_human);
    EXPECT_EQ(said, "tarnvex-mini-cli: warning: cannot write the metrics file " + Dir() +
                        "/tarnvex-mini-cli.prom: the temporary file: No such file or directory\n");
    EXPECT_EQ(service.Metrics().Total("configured"), 2);
}

// The folder a station writes as root: its own or root's, that nobody else can write, and
// never reached through a link that someone else may have put on the way. A folder above it
// may be another user's (the collector's, as Debian's /var/lib/prometheus).
TEST_F(StationServiceTest, KeepsTheFileOnlyInAFolderNobodyElseCanChange) {
    struct Case {
        std::string name;
        mode_t mode;
        std::string refused;  // empty: taken
    };
    const std::vector<Case> cases{
        {"own", 0755, ""},
        {"private", 0700, ""},
        {"everyone", 0777, "other users can write in it"},
        {"sticky", 01777, "other users can write in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(m_dir / c.name);
        chmod((m_dir / c.name).c_str(), c.mode);
        std::string error;
        const std::optional<MetricsFolder> folder = MetricsFolder::Open(Dir(c.name), &error);
        EXPECT_EQ(folder.has_value(), c.refused.empty()) << error;
        if (!c.refused.empty()) {
            EXPECT_EQ(error, "cannot use the metrics folder " + Dir(c.name) + ": " + c.refused +
                                 "; use a folder that only you can change");
        }
    }
    std::string error;
    EXPECT_FALSE(MetricsFolder::Open(Dir("missing"), &error));
    EXPECT_EQ(error,
              "cannot use the metrics folder " + Dir("missing") + ": No such file or directory");
    std::ofstream(m_dir / "file") << "x\n";
    EXPECT_FALSE(MetricsFolder::Open(Dir("file"), &error));
    EXPECT_EQ(error, "cannot use the metrics folder " + Dir("file") + ": it is not a folder");

    // A link in a folder of its own is the user's; one in a folder all can change is not.
    fs::create_directory_symlink(m_dir / "metrics", m_dir / "link");
    EXPECT_TRUE(MetricsFolder::Open(Dir("link"), &error)) << error;
    fs::create_directory_symlink(m_dir / "metrics", m_dir / "everyone" / "link");
    EXPECT_FALSE(MetricsFolder::Open(Dir("everyone/link"), &error));
    EXPECT_EQ(error, "cannot use the metrics folder " + Dir("everyone/link") + ": the link " +
                         Dir("everyone/link") + " stands in " + Dir("everyone") +
                         ", a folder other users can change; give the folder's own path");

    // Held open: a folder swapped in at its path later gets nothing.
    std::optional<MetricsFolder> held = MetricsFolder::Open(Dir(), &error);
    ASSERT_TRUE(held) << error;
    fs::rename(m_dir / "metrics", m_dir / "metrics.old");
    fs::create_directory(m_dir / "metrics");
    ASSERT_TRUE(held->Replace("a 1\n", &error)) << error;
    EXPECT_EQ(Read(m_dir / "metrics.old" / kMetricsFileName), "a 1\n");
    EXPECT_FALSE(fs::exists(m_dir / "metrics" / kMetricsFileName));
}

TEST_F(StationServiceTest, RefusesAnotherUsersFolderButNotOneBelowIt) {
    NEEDS_ROOT("giving a folder to another user");
    const uid_t nobody = 65534;
    fs::create_directories(m_dir / "theirs" / "ours");
    ASSERT_EQ(chown((m_dir / "theirs").c_str(), nobody, nobody), 0);
    chmod((m_dir / "theirs").c_str(), 0755);
    chmod((m_dir / "theirs" / "ours").c_str(), 0755);
    std::string error;
    EXPECT_FALSE(MetricsFolder::Open(Dir("theirs"), &error));
    EXPECT_EQ(error, "cannot use the metrics folder " + Dir("theirs") +
                         ": it is another user's; use a folder of your own");
    EXPECT_TRUE(MetricsFolder::Open(Dir("theirs/ours"), &error)) << error;
    // Group-writable for a group that is not the user's own.
    fs::create_directory(m_dir / "group");
    ASSERT_EQ(chown((m_dir / "group").c_str(), 0, nobody), 0);
    chmod((m_dir / "group").c_str(), 0775);
    EXPECT_FALSE(MetricsFolder::Open(Dir("group"), &error));
    EXPECT_NE(error.find("other users can write in it"), std::string::npos) << error;
}
