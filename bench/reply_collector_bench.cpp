// The exchange's text handling for one reply, Take() included, against two floors that give
// the same reply with the least work: the same chunks gathered into one buffer of the reply's
// final size, then one scan for the echo and one for the end marker. The fresh floor takes a
// new buffer every time, as a new reply must (page faults included); the warm floor reuses one
// whose pages are already resident. Goal: the collector within 1.2 times the fresh floor, for a
// 4 MiB reply in the socket's 1024-byte chunks (which it keeps by its first and last bytes)
// and for a typical 300-byte reply in one chunk.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "bench/statement.h"
#include "channel/iad_socket.h"
#include "channel/reply_collector.h"

namespace {

constexpr std::string_view kCommand = "ipaddress dhcp";
constexpr std::string_view kMarker = "[Y|N]:";
constexpr size_t kChunk = CIadSocket::kChunkSize;

// The echo, status lines up to `size` bytes, and the prompt at the end.
std::string MakeReply(size_t size) {
    const std::string line = "WAN0 rx 0123456789 tx 9876543210 drops 0 errors 0 (status)\r\n";
    const std::string prompt = "Change the WAN mode? " + std::string(kMarker);
    std::string text = std::string(kCommand) + "\r\n";
    while (text.size() + line.size() + prompt.size() <= size)
        text += line;
    text.append(size - text.size() - prompt.size(), ' ');
    return text + prompt;
}

const std::string& Reply(size_t size) {
    static const std::string big = MakeReply(size_t{4} << 20);
    static const std::string typical = MakeReply(300);
    return size == typical.size() ? typical : big;
}

size_t Collect(const std::string& reply) {
    ReplyCollector collector(kCommand, kMarker);
    for (size_t at = 0; at < reply.size(); at += kChunk)
        if (collector.Add(std::string_view(reply).substr(at, kChunk)) !=
            ReplyCollector::Progress::More)
            break;
    const size_t leftOut = collector.LeftOut();  // a long reply is kept by its ends
    std::string text = collector.Take();
    benchmark::DoNotOptimize(text.data());
    return text.size() + leftOut;
}

size_t GatherAndScan(char* buffer, const std::string& reply) {
    for (size_t at = 0; at < reply.size(); at += kChunk) {
        const size_t n = std::min(kChunk, reply.size() - at);
        std::memcpy(buffer + at, reply.data() + at, n);
        benchmark::ClobberMemory();  // each chunk lands as it would from the socket
    }
    const std::string_view text(buffer, reply.size());
    const size_t echo = text.find(kCommand);
    benchmark::DoNotOptimize(text.find(kMarker, echo));
    return text.size();
}

// Memory a new reply of this size gets. A big one comes from the kernel as untouched pages,
// as it does for glibc's malloc above its mmap threshold (128 KiB); a small one comes from
// the heap, whose pages are resident already.
constexpr size_t kFreshPagesFrom = size_t{128} << 10;

size_t FreshFloor(const std::string& reply) {
    if (reply.size() < kFreshPagesFrom) {
        std::unique_ptr<char[]> buffer(new char[reply.size()]);  // left uninitialised
        return GatherAndScan(buffer.get(), reply);
    }
    void* pages =
        mmap(nullptr, reply.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return 0;
    const size_t n = GatherAndScan(static_cast<char*>(pages), reply);
    munmap(pages, reply.size());
    return n;
}

size_t WarmFloor(const std::string& reply) {
    static std::string buffer;
    buffer.resize(reply.size());  // reused: its pages stay resident from the last time
    return GatherAndScan(buffer.data(), reply);
}

using Run = size_t (*)(const std::string&);

void Measure(benchmark::State& state, Run run) {
    const std::string& reply = Reply(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        if (run(reply) != reply.size()) {
            state.SkipWithError("the reply came out wrong");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_Collector(benchmark::State& state) {
    Measure(state, Collect);
}
void BM_FreshFloor(benchmark::State& state) {
    Measure(state, FreshFloor);
}
void BM_WarmFloor(benchmark::State& state) {
    Measure(state, WarmFloor);
}

// The three in alternating blocks of one run, so that machine noise hits all of them alike;
// the ratios are the numbers the goal is about.
void BM_CollectorPerFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& reply = Reply(static_cast<size_t>(state.range(0)));
    const int block = reply.size() > kFreshPagesFrom ? 4 : 4000;
    Clock::duration collector{}, fresh{}, warm{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < block; ++i)
            benchmark::DoNotOptimize(Collect(reply));
        auto t1 = Clock::now();
        for (int i = 0; i < block; ++i)
            benchmark::DoNotOptimize(FreshFloor(reply));
        auto t2 = Clock::now();
        for (int i = 0; i < block; ++i)
            benchmark::DoNotOptimize(WarmFloor(reply));
        auto t3 = Clock::now();
        collector += t1 - t0;
        fresh += t2 - t1;
        warm += t3 - t2;
    }
    const auto c = static_cast<double>(collector.count());
    state.counters["per_fresh_floor"] = c / static_cast<double>(fresh.count());  // goal <= 1.2
    state.counters["per_warm_floor"] = c / static_cast<double>(warm.count());
}

constexpr int64_t kBig = int64_t{4} << 20;
constexpr int64_t kTypical = 300;

}  // namespace

BENCHMARK(BM_Collector)->Arg(kBig)->Arg(kTypical);
BENCHMARK(BM_FreshFloor)->Arg(kBig)->Arg(kTypical);
BENCHMARK(BM_WarmFloor)->Arg(kBig)->Arg(kTypical);
BENCHMARK(BM_CollectorPerFloor)->Arg(kBig)->Arg(kTypical)->MinTime(2.0);

int main(int argc, char** argv) {
    // glibc raises its threshold for giving a block pages of its own to the size of the last
    // such block freed, so from the second repeat on a long reply would land on the heap pages
    // the one before left resident. A real long reply is the first of its process: with the
    // threshold held at its default, every repeat gets new pages, as the fresh floor does.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kFreshPagesFrom));
    bench::StateComparison(
        "ReplyCollector (Add per 1024-byte chunk, then Take) for a reply of the argument's bytes; "
        "every long reply on new pages (glibc's mmap threshold held at its default, 128 KiB)",
        "fresh: the chunks copied into a new buffer of the final size (new pages for 4 MiB) and "
        "scanned once for the echo and once for the marker; warm: the same into a reused "
        "buffer. Goal: per_fresh_floor <= 1.2");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
