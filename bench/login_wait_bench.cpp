// The wizard's CPU time while it waits out a silent device at the login, at both addresses:
// the real login, whose count of empty polls is followed by the rest of its 5 s floor,
// against the counts alone (the same polls on the same kind of connection, without a floor).
// Waiting out the floor must cost nearly nothing: the goal is a ratio of at most 1.2.
// Real time: each run of the login lasts about 10 s.
#include <benchmark/benchmark.h>
#include <time.h>

#include "base/settings.h"
#include "bench/statement.h"
#include "channel/channel_seams.h"
#include "channel/channel_wait.h"
#include "channel/iad_socket.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "tools/fake_iad/fake_iad.h"

namespace {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct SilentDevices {
    SilentDevices() {
        std::string error;
        const fakeiad::Scenario silent = *fakeiad::ParseScenario("silence", &error);
        first = std::make_unique<fakeiad::FakeIad>(silent, "127.0.0.1");
        first->Start(&error);
        second = std::make_unique<fakeiad::FakeIad>(silent, "127.0.0.2", first->Port());
        second->Start(&error);
        ChannelSeam().addresses = {"127.0.0.1", "127.0.0.2"};
        ChannelSeam().port = first->Port();
    }
    std::unique_ptr<fakeiad::FakeIad> first, second;
};

// The counts alone: the login's empty polls on a silent connection, with no time condition.
double CountsAloneCpuSeconds() {
    WaitPolicy countOnly = waits::kLogin;
    countOnly.floorMs = 0;
    countOnly.ceilingMs = 1 << 30;
    double cpu = 0;
    for (const std::string& address : ChannelSeam().addresses) {
        CIadSocket socket;
        socket.Create();
        const double before = ThreadCpuSeconds();
        ChannelWait wait(socket, countOnly);
        socket.Connect(address.c_str(), ChannelSeam().port);
        wait.Run([](std::string_view) { return false; });
        cpu += ThreadCpuSeconds() - before;
    }
    return cpu;
}

void BM_SilentLoginCpu(benchmark::State& state) {
    SetMessageSink([](const ShownMessage&) {});
    SetSystemMessageSink([](const SystemMessage&) {});
    double login = 0, counts = 0, wall = 0;
    for (auto _ : state) {
        SilentDevices devices;
        counts += CountsAloneCpuSeconds();
        CIadSocket socket;
        const long long start = ChannelNow();
        const double before = ThreadCpuSeconds();
        socket.Login("root", "pelko");
        login += ThreadCpuSeconds() - before;
        wall += static_cast<double>(ChannelNow() - start) / 1000.0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["login_cpu_s"] = login / n;
    state.counters["counts_cpu_s"] = counts / n;
    state.counters["login_wall_s"] = wall / n;
    state.counters["cpu_ratio"] = login / counts;  // goal: at most 1.2
}

}  // namespace

BENCHMARK(BM_SilentLoginCpu)->Iterations(2)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    bench::StateComparison(
        "the CPU time of the login waiting out a silent device at both addresses (its count of "
        "empty polls, then the rest of its 5 s floor)",
        "the same polls on the same kind of connection with no time floor (counts_cpu_s). Goal: "
        "cpu_ratio = login_cpu_s / counts_cpu_s <= 1.2");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
