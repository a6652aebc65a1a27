// The exchange's text handling fed arbitrary chunk sequences: each chunk is cut at its first
// zero byte as a read of the socket gives it, then collected; after every chunk the collector
// must agree with the plain rule (search the whole text for the command, drop what stands
// before it, then search from the echo on for the end marker), and the end marker must be the
// one the command's text and the confirm flag choose.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/markers.h"
#include "channel/iad_socket.h"
#include "channel/reply_collector.h"
#include "channel/reply_rules.h"
#include "fuzz/fuzz_input.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

std::string_view PlainEndMarker(std::string_view command, bool confirm) {
    if (command == "exit")
        return "TERMINAL#";
    if (command == "exit\r\n")
        return "console exit";
    if (command == "y")
        return "Network status changed,please wait...";
    return confirm ? "[Y|N]:" : "(config)#";
}

std::string_view PlainChunkText(const char* buffer, int count) {
    size_t n = 0;
    while (static_cast<int>(n) < count && buffer[n] != '\0')
        ++n;
    return {buffer, n};
}

struct PlainCollector {
    std::string_view command, marker;
    std::string text;
    bool echoed = false;

    bool Add(std::string_view chunk) {
        text += chunk;
        if (!echoed) {
            size_t at = text.find(command);
            if (at == std::string::npos)
                return false;
            echoed = true;
            text.erase(0, at);
        }
        return text.find(marker) != std::string::npos;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const auto& known = fuzzinput::KnownCommands();
    const uint8_t selector = in.Byte();
    const bool confirm = in.Byte() & 1;
    std::string command;
    if (selector < known.size())
        command = known[selector];
    else
        command = std::string(in.Bytes(in.Le16() % (fuzzinput::kMaxCustomCommand + 1)));

    const std::string_view marker = EndMarkerFor(command, confirm);
    Check(marker == PlainEndMarker(command, confirm));

    // What the configuration asks of replies, and the command's second half (found before,
    // in and after the echo): each answered by the collector's own searches exactly as the
    // whole text would answer it.
    const std::string own = command.substr(command.size() / 2);
    const std::string_view lookFor[] = {marker::kConfirmPrompt, marker::kNetworkChanged,
                                        marker::kRestarting, own};
    ReplyCollector collector(command, marker, lookFor);
    PlainCollector plain;
    plain.command = command;
    plain.marker = marker;
    char buffer[CIadSocket::kChunkSize];
    while (!in.AtEnd()) {
        std::string_view chunk = in.Chunk();
        // As a poll fills the buffer: cleared, then at most 1024 bytes.
        std::memset(buffer, 0, sizeof buffer);
        std::memcpy(buffer, chunk.data(), chunk.size());
        const int count = static_cast<int>(chunk.size());
        std::string_view text = ChunkText(buffer, count);
        Check(text == PlainChunkText(buffer, count));
        if (count <= 0)
            continue;  // an empty poll
        // Fuzz inputs stay far below the reply limit, so the collector is only ever complete or
        // not.
        const bool done = collector.Add(text) == ReplyCollector::Progress::Complete;
        Check(done == plain.Add(text));
        Check(collector.Echoed() == plain.echoed);
        Check(collector.Text() == plain.text);
        if (collector.Echoed())
            Check(collector.Text().compare(0, command.size(), command) == 0);
        for (size_t i = 0; i < std::size(lookFor); ++i)
            Check(collector.Holds(i) == (plain.text.find(lookFor[i]) != std::string::npos));
        if (done)
            break;  // the exchange reads no further
    }
    Check(collector.Take() == plain.text);
    return 0;
}
