// The whole run of `tarnvex-mini-cli --accept-agreement dhcp` in the network lab, as a user
// meets it: from exec to the process's end, in wall time and in the CPU time of the process
// (all its threads, the link monitor's included). Each run gets a fake IAD of its own, started
// fresh in the lab's IAD namespace. Pair by pair beside it, the floor: the apply part's fixed
// pauses (1.4 s) plus the round trips the program must wait out before its first pause, as
// the scripted dialogue meets them against a fake IAD of its own too (bench/scripted_dhcp.h).
// Goals: wall at most 1.02 times the floor, CPU under 0.05 s.
// Talks to the IAD's real addresses, so it runs only inside the lab: bench/lab-cli-dhcp.sh.
//
//   bench_lab_cli_dhcp [--iad-arg=ARG]... [--scenario=FILE] [benchmark options]
//
// --iad-arg passes ARG to every fake IAD (for the socket options it offers); --scenario plays
// another file with the same DHCP dialogue.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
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

std::string g_scenario = SCENARIO_DIR "/dhcp-apply.scn";
std::vector<std::string> g_iadArgs;
std::string g_work;  // the bench's own directory, removed at the end

std::string ReadFile(const std::string& path) {
    return fakeiad::ReadWholeFile(path, nullptr).value_or("");
}

// A fake IAD of its own for one run, in the lab's IAD namespace; its scenario ends it.
class LabIad {
  public:
    explicit LabIad(const std::string& name) : m_out(g_work + "/" + name + ".out") {
        m_transcript = g_work + "/" + name + ".transcript";
        std::vector<std::string> argv = {
            "ip",          "netns",        "exec",      std::getenv("LAB_IAD_NS"),
            FAKE_IAD_PATH, "--scenario",   g_scenario,  "--listen",
            "0.0.0.0:23",  "--transcript", m_transcript};
        argv.insert(argv.end(), g_iadArgs.begin(), g_iadArgs.end());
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
        bench::ChildCost cost;
        if (!bench::ReapChildWithin(m_pid, kIadEndLimit, &cost)) {
            m_error = "the fake IAD's scenario did not end";
            return {};
        }
        m_pid = -1;
        if (!bench::ExitedCleanly(cost)) {
            m_error = "the fake IAD's scenario failed: " + ReadFile(m_out);
            return {};
        }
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

    std::string m_out, m_transcript, m_error;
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
        bench::StartChild({CLI_PATH, "--accept-agreement", "dhcp"}, env, output, &run.error);
    if (pid < 0)
        return run;
    run.cost = bench::ReapChild(pid);
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - exec).count();
    if (!bench::ExitedCleanly(run.cost))
        run.error = "tarnvex-mini-cli did not configure the device: " + ReadFile(output);
    return run;
}

void BM_CliDhcpRun(benchmark::State& state) {
    std::vector<double> wall, cpu, peak, floor, ratio;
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
                scripted = bench::ScriptedDhcpRun();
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
        const double floorSeconds = bench::kApplyPauseSeconds + scripted.beforePausesSeconds;
        wall.push_back(cli.wallSeconds);
        cpu.push_back(cli.cost.cpuSeconds);
        peak.push_back(cli.cost.peakMiB);
        floor.push_back(floorSeconds);
        ratio.push_back(cli.wallSeconds / floorSeconds);
        state.SetIterationTime(cli.wallSeconds);
        ++round;
    }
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
        else {
            std::cerr << "bench_lab_cli_dhcp: unknown argument " << arg << '\n';
            return 2;
        }
    }
    char pattern[] = "/tmp/tarnvex-bench-cli.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::cerr << "bench_lab_cli_dhcp: no work directory\n";
        return 1;
    }
    g_work = pattern;
    std::string iad = std::string("fake-iad --scenario ") + g_scenario;
    for (const std::string& a : g_iadArgs)
        iad += ' ' + a;
    bench::StateComparison(
        "tarnvex-mini-cli --accept-agreement dhcp in the network lab, from exec to its end: wall "
        "time, and the CPU time of the process with all its threads; a new fake IAD for every run",
        "the apply part's fixed pauses, 1.4 s, plus the round trips before its first pause, as a "
        "script without pauses meets them (sending at once, acknowledging every read at once), "
        "pair by pair. Goals: wall_per_floor <= 1.02, cli_cpu_s < 0.05");
    benchmark::AddCustomContext("fake IAD", iad);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_work);
    return 0;
}
