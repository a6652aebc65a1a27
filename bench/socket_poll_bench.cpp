// One empty poll of the telnet socket against a bare non-blocking recv on the same socket: the
// floor is the kernel's own answer that nothing is there.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "bench/alloc_counter.h"
#include "bench/statement.h"
#include "channel/iad_socket.h"
#include "tests/support/loopback_listener.h"

namespace {

// A connected loopback pair that never carries data, so every poll comes back empty.
struct IdleConnection {
    // The listener is a member, so it is already built when this body runs and its port can be
    // used. Connect only starts the handshake on the non-blocking socket, and Accept then takes
    // the peer's end, which is kept open so that a poll finds an idle connection and not the end
    // of a stream.
    IdleConnection() {
        socket.Create();
        socket.Connect("127.0.0.1", listener.Port());
        peer = listener.Accept();
    }
    ~IdleConnection() { close(peer); }
    LoopbackListener listener;
    int peer = -1;
    CIadSocket socket;
};

// Built on the first call and shared by the benchmarks from then on. Each of them fetches it
// before its timed loop, so the connection's set-up is not measured.
IdleConnection& Connection() {
    static IdleConnection connection;
    return connection;
}

void BM_ReceiveChunkEmptyPoll(benchmark::State& state) {
    char buffer[CIadSocket::kChunkSize];
    CIadSocket& socket = Connection().socket;
    size_t before = bench::g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(socket.ReceiveChunk(buffer, sizeof buffer));
    // A plain quotient over the whole loop: one allocation in 1,000 polls would show as 0.001, so
    // even a rare one leaves a value above zero.
    state.counters["allocs/poll"] =
        benchmark::Counter(static_cast<double>(bench::g_allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}

void BM_BareRecvEmptyPoll(benchmark::State& state) {
    char buffer[CIadSocket::kChunkSize];
    // The handle is fetched once, outside the loop, which leaves only the system call and its
    // failed return in the measured time.
    int fd = Connection().socket.Handle();
    for (auto _ : state)
        benchmark::DoNotOptimize(recv(fd, buffer, sizeof buffer, MSG_DONTWAIT));
}

// Both polls in alternating blocks of one run, so that machine noise hits both alike.
void BM_EmptyPollRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    char buffer[CIadSocket::kChunkSize];
    CIadSocket& socket = Connection().socket;
    int fd = socket.Handle();
    Clock::duration chunkTime{}, bareTime{};
    // The clock is read three times per 2,000 polls, so its own cost hardly weighs on either sum.
    // The middle reading both ends the first block and starts the second.
    constexpr int kBlock = 1000;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(socket.ReceiveChunk(buffer, sizeof buffer));
        auto t1 = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(recv(fd, buffer, sizeof buffer, MSG_DONTWAIT));
        auto t2 = Clock::now();
        chunkTime += t1 - t0;
        bareTime += t2 - t1;
    }
    // Both sums count the same clock ticks, so the unit cancels out: 2,100 ticks against 2,000
    // give 1.05.
    state.counters["ratio"] = static_cast<double>(chunkTime.count()) / bareTime.count();
}

}  // namespace

BENCHMARK(BM_EmptyPollRatio)->MinTime(2.0);
BENCHMARK(BM_ReceiveChunkEmptyPoll);
BENCHMARK(BM_BareRecvEmptyPoll);

int main(int argc, char** argv) {
    bench::StateComparison(
        "CIadSocket::ReceiveChunk on an idle loopback connection (every poll empty), as each "
        "wait of the channel makes one before it blocks, and its heap allocations per poll",
        "a bare recv(MSG_DONTWAIT) on the same socket (BM_BareRecvEmptyPoll); ratio in "
        "BM_EmptyPollRatio is ReceiveChunk per bare recv, both in alternating blocks; goal: a "
        "ratio within 1.05");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
