// The link monitor's reply check on arbitrary datagrams of any length: it must accept exactly
// the echo replies that carry the monitor's identifier and hold all the fields it reads, read
// nothing past the datagram (the bytes sit in a buffer of exactly their length), and print
// the reply line only for what it accepts.
//
// Input: identifier (u16), tick count (u32), then the datagram.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "monitor/echo_packet.h"
#include "monitor/link_monitor.h"
#include "monitor/monitor_config.h"
#include "monitor/monitor_seams.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

uint32_t g_tick = 0;

// The log goes into memory, so a line printed for a refused datagram is seen. The stream
// writes through the addresses of data and size, so the log never moves.
struct Log {
    char* data = nullptr;
    size_t size = 0;
    FILE* file = nullptr;

    void Open() { file = open_memstream(&data, &size); }
    void Clear() {  // keeps a long run's log small
        std::fclose(file);
        std::free(data);
        data = nullptr;
        size = 0;
        Open();
    }
};

Log& TheLog() {
    static Log log;
    if (!log.file)
        log.Open();
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const uint16_t identifier = in.Le16();
    g_tick = in.Le32();
    const std::string_view bytes = in.Rest();
    // Exactly the datagram's length, so any read beyond it is caught.
    std::vector<uint8_t> datagram(bytes.begin(), bytes.end());
    const uint8_t* d = datagram.empty() ? nullptr : datagram.data();
    const size_t length = datagram.size();

    MonitorSeam().tickCount = [] { return g_tick; };
    MonitorConfiguration().out = TheLog().file;
    g_echoIdentifier = 0x5A0000u | identifier;  // only the low 16 bits are the identifier

    std::fflush(TheLog().file);
    const size_t logBefore = TheLog().size;
    const int accepted = CheckEchoReply(d, static_cast<int>(length));
    std::fflush(TheLog().file);
    const std::string line(TheLog().data + logBefore, TheLog().size - logBefore);

    const size_t h = length > 0 ? static_cast<size_t>(datagram[0] & 0x0F) * 4 : 0;
    const bool whole = length >= 20 && h >= 20 && length >= h + 12;
    const bool ours = whole && datagram[h] == 0 &&
                      static_cast<uint16_t>(datagram[h + 4] | datagram[h + 5] << 8) == identifier;
    Check(accepted == (ours ? 1 : 0));
    Check(ours == (line.rfind("Reply from ", 0) == 0));
    if (ours) {
        const uint32_t stamp = static_cast<uint32_t>(datagram[h + 8]) |
                               static_cast<uint32_t>(datagram[h + 9]) << 8 |
                               static_cast<uint32_t>(datagram[h + 10]) << 16 |
                               static_cast<uint32_t>(datagram[h + 11]) << 24;
        char expected[160];
        std::snprintf(expected, sizeof expected, ": bytes=%d time=%ums TTL=%d icmp_seq=%u\n",
                      static_cast<int>(length - h - 8), g_tick - stamp, datagram[8],
                      datagram[h + 6] | datagram[h + 7] << 8);
        Check(line.size() > std::strlen(expected) &&
              line.compare(line.size() - std::strlen(expected), std::string::npos, expected) == 0);
    }
    // The monitor's own reading of the same bytes agrees.
    auto reply = ReadEchoReply(d, length, identifier, g_tick);
    Check(reply.has_value() == ours);
    if (TheLog().size > (1u << 20))
        TheLog().Clear();
    return 0;
}
