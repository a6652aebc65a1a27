// The wizard's start to its first page against a bare Qt dialog program built the same way:
// wall time per start and peak resident memory, each start a process of its own.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// Runs the probe once; its peak resident set in KiB, or -1.
long RunOnce(bool bare) {
    std::string path = FIRST_PAGE_PROBE;
    char* argv[] = {path.data(), const_cast<char*>(bare ? "--bare" : "--wizard"), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void BM_StartToFirstPage(benchmark::State& state) {
    const bool bare = state.range(0) == 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    long peak = 0;
    for (auto _ : state) {
        long rss = RunOnce(bare);
        if (rss < 0) {
            state.SkipWithError("the probe failed");
            break;
        }
        peak = std::max(peak, rss);
    }
    state.counters["peak_rss_KiB"] = static_cast<double>(peak);
    state.SetLabel(bare ? "bare Qt dialog" : "wizard");
}

}  // namespace

BENCHMARK(BM_StartToFirstPage)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

BENCHMARK_MAIN();
