// The login dialogue on arbitrary chunks, each cut at its first zero byte as a read gives it:
// what it answers and its verdict must follow the plain rule over the whole stream, where a
// marker belongs to the chunk that brings its last byte and never spans a cut. Nothing is
// answered once the password has gone; a refusal is judged when the attempt ends, and must
// follow the plain rule too: the text since the password ends, white space aside, with a
// prompt.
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
    // The text since the password; a cut joins no words, as white space would not.
    std::string sincePassword;
    bool passwordSent = false;
    int answers = 0;
    while (!in.AtEnd()) {
        std::string_view chunk = in.Chunk();
        std::memset(buffer, 0, sizeof buffer);
        std::memcpy(buffer, chunk.data(), chunk.size());
        std::string_view text = ChunkText(buffer, static_cast<int>(chunk.size()));
        Check(text.size() <= chunk.size());
        Check(text.find('\0') == std::string_view::npos);

        const bool cut = text.size() < chunk.size();
        const size_t from = stream.size();
        stream.append(text);
        auto holds = [&](std::string_view piece) { return EndsFrom(stream, from, piece); };
        const bool name = holds("name:"), password = holds("password:");
        const bool busy = holds("logined!") || holds("too many!");
        const LoginDialogue::Step step = dialogue.Judge(text, cut);
        if (cut)
            stream.push_back('\0');  // no marker holds a zero byte, so none spans the cut
        if (passwordSent) {
            sincePassword.append(text);
            if (cut)
                sincePassword.push_back(' ');
            Check(!step.sendName && !step.sendPassword);
            Check(step.verdict == (busy         ? Verdict::Busy
                                   : holds(">") ? Verdict::LoggedIn
                                                : Verdict::Wait));
            if (step.verdict != Verdict::Wait)
                return 0;
            continue;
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
            return 0;  // the login reads no further
    }
    // The attempt ends in silence: refused when the device waits at a prompt.
    const size_t end = sincePassword.find_last_not_of(" \t\r\n\v\f");
    const std::string_view words = std::string_view(sincePassword).substr(0, end + 1);
    auto endsWith = [&](std::string_view piece) {
        return end != std::string::npos && words.size() >= piece.size() &&
               words.substr(words.size() - piece.size()) == piece;
    };
    Check(dialogue.AtPromptAfterPassword() ==
          (passwordSent && (endsWith("name:") || endsWith("password:"))));
    return 0;
}
