// The exchange's text handling for a 4 MiB reply arriving in 1024-byte chunks, against the
// least work that gives the same reply: gather the same chunks into one text, then one linear
// scan for the echo and one for the end marker.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "channel/reply_collector.h"

namespace {

const std::string& Reply() {
    static const std::string reply = [] {
        std::string text = "ipaddress dhcp\r\n";
        std::string line = "WAN0 rx 0123456789 tx 9876543210 drops 0 errors 0 (status)\r\n";
        while (text.size() < (4u << 20))
            text += line;
        return text + "Change the WAN mode? [Y|N]:";
    }();
    return reply;
}

void BM_CollectReplyIn1024ByteChunks(benchmark::State& state) {
    const std::string& reply = Reply();
    for (auto _ : state) {
        ReplyCollector collector("ipaddress dhcp", "[Y|N]:");
        bool done = false;
        for (size_t at = 0; at < reply.size() && !done; at += 1024)
            done = collector.Add(std::string_view(reply).substr(at, 1024)) !=
                   ReplyCollector::Progress::More;
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(collector.Text().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_PlainLinearScan(benchmark::State& state) {
    const std::string& reply = Reply();
    for (auto _ : state) {
        std::string text;
        for (size_t at = 0; at < reply.size(); at += 1024)
            text += std::string_view(reply).substr(at, 1024);
        size_t echo = text.find("ipaddress dhcp");
        benchmark::DoNotOptimize(text.find("[Y|N]:", echo));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

}  // namespace

BENCHMARK(BM_CollectReplyIn1024ByteChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLinearScan)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
