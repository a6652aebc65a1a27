// The login dialogue on arbitrary chunks, each cut at its first zero byte as a read gives it:
// what it answers and its verdict must follow the plain rule over the whole stream, where a
// marker belongs to the chunk that brings its last byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "channel/iad_socket.h"
#include "channel/login_dialogue.h"
#include "fuzz/fuzz_input.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// An occurrence of `piece` in `stream` whose last byte lies at or after `from`.
bool EndsFrom(const std::string& stream, size_t from, std::string_view piece) {
    for (size_t at = stream.find(piece); at != std::string::npos; at = stream.find(piece, at + 1))
        if (at + piece.size() > from)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Verdict = LoginDialogue::Verdict;
    fuzzinput::Reader in(data, size);
    char buffer[CIadSocket::kChunkSize];
    LoginDialogue dialogue;
    std::string stream;
    bool passwordSent = false;
    int answers = 0;
    while (!in.AtEnd()) {
        std::string_view chunk = in.Chunk();
        std::memset(buffer, 0, sizeof buffer);
        std::memcpy(buffer, chunk.data(), chunk.size());
        std::string_view text = ChunkText(buffer, static_cast<int>(chunk.size()));
        Check(text.size() <= chunk.size());
        Check(text.find('\0') == std::string_view::npos);

        const size_t from = stream.size();
        stream.append(text);
        auto holds = [&](std::string_view piece) { return EndsFrom(stream, from, piece); };
        const bool name = holds("name:"), password = holds("password:");
        const bool busy = holds("logined!") || holds("too many!");
        const LoginDialogue::Step step = dialogue.Judge(text);

        if ((name || password) && passwordSent) {
            Check(!step.sendName && !step.sendPassword);
            Check(step.verdict == (busy ? Verdict::Busy : Verdict::Refused));
            break;
        }
        const bool pastBound = (name || password) && ++answers > LoginDialogue::kAnswerBound;
        Check(step.sendName == (name && !pastBound));
        Check(step.sendPassword == (password && !pastBound));
        passwordSent = passwordSent || step.sendPassword;
        Verdict plain = Verdict::Wait;
        if (busy)
            plain = Verdict::Busy;
        else if (holds(">"))
            plain = Verdict::LoggedIn;
        else if (pastBound)
            plain = Verdict::GaveUp;
        Check(step.verdict == plain);
        if (plain != Verdict::Wait)
            break;  // the login reads no further
    }
    return 0;
}
