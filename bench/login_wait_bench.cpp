// The wizard's login waiting out a silent device at both addresses, against what the device
// sets: it says nothing, so the wait is the silence the login's rules give each address, 5 s,
// and nothing in it needs doing. The floor is a thread that connects to the same two silent
// devices and blocks in poll(2) on each connection for those 5 s: its wall time, and its CPU
// time, the least any wait can cost. Goals: wall within 1.01 times the floor's; CPU under
// 5 ms for the whole wait (its ratio to the floor's is shown too, but the floor's is a few
// system calls). Real time: each run lasts about 20 s, the login's and the floor's.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>

#include <chrono>

#include "base/settings.h"
#include "bench/statement.h"
#include "channel/channel_seams.h"
#include "channel/iad_socket.h"
#include "channel/wait_policy.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "tools/fake_iad/fake_iad.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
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

struct Cost {
    double wall = 0;
    double cpu = 0;
};

// The floor: each address connected and waited on in poll(2) for the login's silence.
Cost BareWaits() {
    Cost cost;
    for (const std::string& address : ChannelSeam().addresses) {
        CIadSocket socket;
        const Clock::time_point start = Clock::now();
        const double before = ThreadCpuSeconds();
        socket.Create();
        socket.Connect(address.c_str(), ChannelSeam().port);
        const Clock::time_point end = start + std::chrono::milliseconds(waits::kLogin.floorMs);
        for (Clock::time_point now = start; now < end; now = Clock::now()) {
            pollfd p{socket.Handle(), POLLIN, 0};
            poll(&p, 1,
                 static_cast<int>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1));
        }
        cost.cpu += ThreadCpuSeconds() - before;
        cost.wall += SecondsSince(start);
    }
    return cost;
}

void BM_SilentLogin(benchmark::State& state) {
    SetMessageSink([](const ShownMessage&) {});
    SetSystemMessageSink([](const SystemMessage&) {});
    Cost login, floor;
    for (auto _ : state) {
        SilentDevices devices;
        const Cost bare = BareWaits();
        floor.wall += bare.wall;
        floor.cpu += bare.cpu;
        CIadSocket socket;
        const Clock::time_point start = Clock::now();
        const double before = ThreadCpuSeconds();
        socket.Login("root", "pelko");
        login.cpu += ThreadCpuSeconds() - before;
        login.wall += SecondsSince(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["login_wall_s"] = login.wall / n;
    state.counters["floor_wall_s"] = floor.wall / n;
    state.counters["wall_ratio"] = login.wall / floor.wall;  // goal: at most 1.01
    state.counters["login_cpu_ms"] = login.cpu / n * 1000;   // goal: under 5
    state.counters["floor_cpu_ms"] = floor.cpu / n * 1000;
    state.counters["cpu_ratio"] = login.cpu / floor.cpu;
}

}  // namespace

BENCHMARK(BM_SilentLogin)->Iterations(2)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    bench::StateComparison(
        "the login waiting out a silent device at both addresses: its wall time and the CPU time "
        "of its thread",
        "what the silent device sets: the login's silence at each address, 5 s, waited in poll(2) "
        "on the same kind of connection with nothing else done (floor_wall_s, floor_cpu_ms). "
        "Goals: wall_ratio <= 1.01, login_cpu_ms < 5");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
