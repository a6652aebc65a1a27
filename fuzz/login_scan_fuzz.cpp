// The login prompt scan on arbitrary chunks, each cut at its first zero byte as a read gives
// it: which prompts it answers and its verdict must follow the plain rule, refusals first.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "channel/iad_socket.h"
#include "channel/reply_rules.h"
#include "fuzz/fuzz_input.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool Holds(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    char buffer[CIadSocket::kChunkSize];
    while (!in.AtEnd()) {
        std::string_view chunk = in.Chunk();
        std::memset(buffer, 0, sizeof buffer);
        std::memcpy(buffer, chunk.data(), chunk.size());
        std::string_view text = ChunkText(buffer, static_cast<int>(chunk.size()));
        Check(text.size() <= chunk.size());
        Check(text.find('\0') == std::string_view::npos);

        const LoginChunkScan scan = ScanLoginChunk(text);
        Check(scan.askedName == Holds(text, "name:"));
        Check(scan.askedPassword == Holds(text, "password:"));
        LoginChunkScan::Verdict verdict = LoginChunkScan::Verdict::Wait;
        if (Holds(text, "logined!") || Holds(text, "too many!"))
            verdict = LoginChunkScan::Verdict::Refused;
        else if (Holds(text, ">"))
            verdict = LoginChunkScan::Verdict::LoggedIn;
        Check(scan.verdict == verdict);
    }
    return 0;
}
