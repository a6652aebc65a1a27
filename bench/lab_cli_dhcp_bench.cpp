// The whole run of `tarnvex-mini-cli --accept-agreement dhcp` in the network lab, as a user
// meets it: from exec to the process's end, in wall time and in the CPU time of the process
// (all its threads, the link monitor's included). Each run gets a fake IAD of its own, started
// fresh in the lab's IAD namespace, alone or behind a real telnet daemon. Pair by pair beside
// it, the floor the device sets: the same dialogue as a script plays it against a device of
// its own too, with the program's fixed pauses (1.4 s) and nothing else, each reply awaited
// the moment it can come (bench/scripted_dhcp.h); for a quick device that is the pauses plus
// the round trips before the first of them, for a slow one its delays as well.
// Goals: wall at most 1.02 times the floor, CPU under 0.05 s.
// Talks to the IAD's real addresses, so it runs only inside the lab: bench/lab-cli-dhcp.sh.
//
//   bench_lab_cli_dhcp [--iad-arg=ARG]... [--scenario=FILE] [--telnetd=inetutils|busybox]
//                      [--late-banner=MS] [--late-replies=MS] [--cli=PATH] [benchmark options]
//
// --iad-arg passes ARG to every fake IAD (for the socket options it offers); --scenario plays
// another file with the same DHCP dialogue; --telnetd puts the daemon that tools/install-deps.sh
// unpacked into build/deps/ (or $LAB_DEPS) in front of every fake IAD, started for each
// connection by accept-exec as inetd would, and plays tools/scenarios/dhcp-behind-telnetd.scn
// unless --scenario says otherwise; --late-banner plays a quiet device whose first words (the
// login prompt) come MS after the connection, --late-replies one whose every reply comes MS
// late; --cli times another build of the command line (the same run before and after a
// change).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/median.h"
#include "bench/scripted_dhcp.h"
#include "bench/statement.h"
#include "tools/fake_iad/lab_namespace.h"
#include "tools/fake_iad/scenario.h"
#include "tools/fake_iad/transcript.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPairs = 9;
constexpr auto kIadStartLimit = std::chrono::seconds(10);
constexpr auto kIadEndLimit = std::chrono::seconds(5);

std::string g_scenario;
std::vector<std::string> g_iadArgs;
std::vector<std::string> g_daemon;  // the telnet daemon and its arguments, before the login
std::string g_cli = CLI_PATH;
std::string g_work;  // the bench's own directory, removed at the end
int g_lateBannerMs = 0;
int g_lateRepliesMs = 0;

// The daemons of the lab, started as tools/netns-lab.sh starts them: the program to run for a
// connection comes last.
std::vector<std::string> DaemonCommand(const std::string& name) {
    const char* deps = std::getenv("LAB_DEPS");
    const std::string root = deps && *deps ? deps : LAB_DEPS_DIR;
    if (name == "inetutils")
        return {root + "/inetutils-telnetd/usr/sbin/telnetd", "-h", "-E"};
    if (name == "busybox")
        return {root + "/busybox-static/bin/busybox", "telnetd", "-i", "-f", "/dev/null", "-l"};
    return {};
}

std::string ShellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const std::string& path) {
    return fakeiad::ReadWholeFile(path, nullptr).value_or("");
}

// The scenario of a quiet device, written into the work directory: `file` with a pause of
// g_lateBannerMs before its first send, and of g_lateRepliesMs before every send (its drips
// too); the path of the new file, or empty.
std::string QuietScenario(const std::string& file) {
    const std::optional<std::string> text = fakeiad::ReadWholeFile(file, nullptr);
    if (!text)
        return {};
    std::string quiet;
    bool first = true;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const size_t word = line.find_first_not_of(" \t");
        const bool sends = word != std::string::npos && (line.compare(word, 5, "send ") == 0 ||
                                                         line.compare(word, 5, "drip ") == 0);
        if (sends) {
            const int ms = g_lateRepliesMs + (first ? g_lateBannerMs : 0);
            if (ms > 0)
                quiet += "sleep " + std::to_string(ms) + "ms\n";
            first = false;
        }
        quiet += line + '\n';
    }
    const std::string path = g_work + "/quiet.scn";
    std::ofstream(path) << quiet;
    return path;
}

// A fake IAD of its own for one run, in the lab's IAD namespace; its scenario ends it.
class LabIad {
  public:
    explicit LabIad(const std::string& name) : m_out(g_work + "/" + name + ".out") {
        m_transcript = g_work + "/" + name + ".transcript";
        std::vector<std::string> argv = {"ip", "netns", "exec", std::getenv("LAB_IAD_NS")};
        std::vector<std::string> iad = {FAKE_IAD_PATH, "--scenario", g_scenario, "--transcript",
                                        m_transcript};
        iad.insert(iad.end(), g_iadArgs.begin(), g_iadArgs.end());
        if (g_daemon.empty()) {
            iad.insert(iad.begin() + 1, {"--listen", "0.0.0.0:23"});
            argv.insert(argv.end(), iad.begin(), iad.end());
        } else {
            // The daemon starts its login program without arguments, and the fake IAD's end is
            // known by the status the script leaves, also after the daemon's hang-up.
            m_status = m_transcript + ".status";
            iad.insert(iad.begin() + 1, "--stdio");
            const std::string login = g_work + "/" + name + ".login";
            std::ofstream script(login);
            script << "#!/bin/sh\ntrap '' HUP\n";
            for (const std::string& word : iad)
                script << ShellQuoted(word) << ' ';
            script << "\necho $? >" << ShellQuoted(m_status) << '\n';
            script.close();
            chmod(login.c_str(), 0755);
            argv.insert(argv.end(), {ACCEPT_EXEC_PATH, "0.0.0.0:23"});
            argv.insert(argv.end(), g_daemon.begin(), g_daemon.end());
            argv.push_back(login);
        }
        m_pid = bench::StartChild(argv, bench::EnvironmentWith({}), m_out, &m_error);
        const Clock::time_point deadline = Clock::now() + kIadStartLimit;
        while (m_pid > 0 && ReadFile(m_out).find("listening on ") == std::string::npos) {
            bench::ChildCost cost;
            const bool ended = bench::ReapChildWithin(m_pid, {}, &cost);
            if (ended || Clock::now() >= deadline) {
                m_error = "the fake IAD did not start: " + ReadFile(m_out);
                if (!ended)
                    Stop();
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~LabIad() {
        if (m_pid > 0)
            Stop();
    }
    const std::string& Error() const { return m_error; }

    // Waits for the scenario's end; the bytes the device received, or empty with Error() set
    // when it did not play through.
    std::string Finish() {
        if (!(m_status.empty() ? AwaitExit() : AwaitStatus()))
            return {};
        auto logs = fakeiad::ParseTranscriptFile(m_transcript, &m_error);
        if (!logs || logs->size() != 1) {
            m_error = "the fake IAD's transcript holds no single connection";
            return {};
        }
        return logs->front().received;
    }

  private:
    void Stop() {
        kill(m_pid, SIGTERM);
        bench::ReapChild(m_pid);
    }

    // True when the fake IAD played its scenario through and ended.
    bool AwaitExit() {
        bench::ChildCost cost;
        if (!bench::ReapChildWithin(m_pid, kIadEndLimit, &cost)) {
            m_error = "the fake IAD's scenario did not end";
            return false;
        }
        m_pid = -1;
        if (!bench::ExitedCleanly(cost)) {
            m_error = "the fake IAD's scenario failed: " + ReadFile(m_out);
            return false;
        }
        return true;
    }
    // The same behind a daemon, which outlives the fake IAD: it has ended once its script has
    // written its status.
    bool AwaitStatus() {
        const Clock::time_point deadline = Clock::now() + kIadEndLimit;
        std::string status;
        while ((status = ReadFile(m_status)).empty()) {
            if (Clock::now() >= deadline) {
                m_error = "the fake IAD's scenario did not end";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (status != "0\n") {
            m_error = "the fake IAD's scenario failed: " + ReadFile(m_transcript + ".errors");
            return false;
        }
        return true;
    }

    std::string m_out, m_transcript, m_status, m_error;
    pid_t m_pid = -1;
};

struct CliRun {
    double wallSeconds = 0;
    bench::ChildCost cost;
    std::string error;
};

CliRun RunCli() {
    const std::string runtime = g_work + "/runtime";  // the single-instance marker's home
    const std::string config = g_work + "/config";    // no login settings: the factory login
    std::filesystem::create_directories(config);
    mkdir(runtime.c_str(), 0700);
    const std::vector<std::string> env =
        bench::EnvironmentWith({{"XDG_RUNTIME_DIR", runtime}, {"XDG_CONFIG_HOME", config}});
    const std::string output = g_work + "/cli.out";
    CliRun run;
    const Clock::time_point exec = Clock::now();
    const pid_t pid =
        bench::StartChild({g_cli, "--accept-agreement", "dhcp"}, env, output, &run.error);
    if (pid < 0)
        return run;
    run.cost = bench::ReapChild(pid);
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - exec).count();
    if (!bench::ExitedCleanly(run.cost))
        run.error = "tarnvex-mini-cli did not configure the device: " + ReadFile(output);
    return run;
}

void BM_CliDhcpRun(benchmark::State& state) {
    std::vector<double> wall, cpu, peak, floor, ratio, before;
    int round = 0;
    for (auto _ : state) {
        bench::ScriptedRun scripted;
        CliRun cli;
        std::string sent[2];
        // Alternate the order, so that neither always runs right after the other.
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            LabIad iad(which == 0 ? "script" : "cli");
            if (!iad.Error().empty()) {
                state.SkipWithError(iad.Error().c_str());
                return;
            }
            if (which == 0)
                scripted = bench::ScriptedDhcpRun(bench::Pauses::Program);
            else
                cli = RunCli();
            sent[which] = iad.Finish();
            const std::string error = !iad.Error().empty() ? iad.Error()
                                      : which == 1         ? cli.error
                                      : scripted.ok        ? ""
                                                           : "the scripted dialogue failed";
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        if (sent[0] != sent[1]) {
            state.SkipWithError("the floor did not send the program's bytes");
            return;
        }
        const double floorSeconds = scripted.wholeSeconds;
        wall.push_back(cli.wallSeconds);
        cpu.push_back(cli.cost.cpuSeconds);
        peak.push_back(cli.cost.peakMiB);
        floor.push_back(floorSeconds);
        before.push_back(scripted.beforePausesSeconds);
        ratio.push_back(cli.wallSeconds / floorSeconds);
        state.SetIterationTime(cli.wallSeconds);
        ++round;
    }
    state.counters["before_pauses_s"] = bench::Median(before);
    state.counters["cli_wall_s"] = bench::Median(wall);
    state.counters["floor_s"] = bench::Median(floor);
    state.counters["wall_per_floor"] = bench::Median(ratio);  // goal <= 1.02
    state.counters["cli_cpu_s"] = bench::Median(cpu);         // goal < 0.05
    state.counters["cli_cpu_max_s"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["cli_peak_MiB"] = bench::Median(peak);
    state.SetLabel("medians of the pairs");
}

}  // namespace

BENCHMARK(BM_CliDhcpRun)->UseManualTime()->Iterations(kPairs)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    std::string why;
    if (!fakeiad::InsideLabNamespace(&why) || !std::getenv("LAB_IAD_NS")) {
        std::cerr << "bench_lab_cli_dhcp: " << (why.empty() ? "no lab IAD namespace" : why)
                  << "; run it with bench/lab-cli-dhcp.sh\n";
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--iad-arg=", 0) == 0)
            g_iadArgs.push_back(arg.substr(10));
        else if (arg.rfind("--scenario=", 0) == 0)
            g_scenario = arg.substr(11);
        else if (arg.rfind("--cli=", 0) == 0)
            g_cli = arg.substr(6);
        else if (arg.rfind("--telnetd=", 0) == 0 && !DaemonCommand(arg.substr(10)).empty())
            g_daemon = DaemonCommand(arg.substr(10));
        else if (arg.rfind("--late-banner=", 0) == 0)
            g_lateBannerMs = std::atoi(arg.c_str() + 14);
        else if (arg.rfind("--late-replies=", 0) == 0)
            g_lateRepliesMs = std::atoi(arg.c_str() + 15);
        else {
            std::cerr << "bench_lab_cli_dhcp: unknown argument " << arg << '\n';
            return 2;
        }
    }
    if (g_scenario.empty())
        g_scenario = SCENARIO_DIR +
                     std::string(g_daemon.empty() ? "/dhcp-apply.scn" : "/dhcp-behind-telnetd.scn");
    if (!g_daemon.empty() && access(g_daemon.front().c_str(), X_OK) != 0) {
        std::cerr << "bench_lab_cli_dhcp: no telnet daemon at " << g_daemon.front()
                  << " (run tools/install-deps.sh)\n";
        return 2;
    }
    char pattern[] = "/tmp/tarnvex-bench-cli.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::cerr << "bench_lab_cli_dhcp: no work directory\n";
        return 1;
    }
    g_work = pattern;
    if (g_lateBannerMs > 0 || g_lateRepliesMs > 0) {
        g_scenario = QuietScenario(g_scenario);
        if (g_scenario.empty()) {
            std::cerr << "bench_lab_cli_dhcp: cannot read the scenario\n";
            return 1;
        }
    }
    std::string iad;
    for (const std::string& word : g_daemon)
        iad += word + ' ';
    iad += std::string(g_daemon.empty() ? "" : "(accept-exec, per connection) ") +
           "fake-iad --scenario " + g_scenario;
    for (const std::string& a : g_iadArgs)
        iad += ' ' + a;
    bench::StateComparison(
        "tarnvex-mini-cli --accept-agreement dhcp in the network lab, from exec to its end: wall "
        "time, and the CPU time of the process with all its threads; a new fake IAD for every run",
        "what the device sets: the same dialogue as a script plays it with the program's fixed "
        "pauses (1.4 s) and nothing else, each reply awaited the moment it can come (sending at "
        "once, acknowledging every read at once), pair by pair. Goals: wall_per_floor <= 1.02, "
        "cli_cpu_s < 0.05");
    benchmark::AddCustomContext("fake IAD", iad);
    if (g_lateBannerMs > 0 || g_lateRepliesMs > 0)
        benchmark::AddCustomContext("quiet device",
                                    "its first words " + std::to_string(g_lateBannerMs) +
                                        " ms late, every reply " + std::to_string(g_lateRepliesMs) +
                                        " ms late");
    benchmark::AddCustomContext("command line", g_cli);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_work);
    return 0;
}
