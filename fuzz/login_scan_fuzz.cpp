// The login dialogue on arbitrary chunks: what it answers and its verdict must follow the
// plain rule over the whole stream. "name:" and "password:" belong to the chunk that brings
// their last byte; "login:" and "Password:" count where a chunk that is not all white space
// makes the stream end with them, white space aside. The name prompt again before any
// password prompt refuses the login; nothing is answered once the password has gone; a
// refusal at the end of the attempt must follow the plain rule too: the text since the
// password ends, white space aside, with a prompt.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "channel/login_dialogue.h"
#include "fuzz/fuzz_input.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

constexpr const char* kSpace = " \t\r\n\v\f";

// An occurrence of `piece` in `stream` whose last byte lies at or after `from`.
bool EndsFrom(const std::string& stream, size_t from, std::string_view piece) {
    for (size_t at = stream.find(piece); at != std::string::npos; at = stream.find(piece, at + 1))
        if (at + piece.size() > from)
            return true;
    return false;
}

// `text` ends with `piece`, white space after it aside.
bool EndsWithWords(const std::string& text, std::string_view piece) {
    const size_t end = text.find_last_not_of(kSpace);
    if (end == std::string::npos)
        return false;
    const std::string_view words = std::string_view(text).substr(0, end + 1);
    return words.size() >= piece.size() && words.substr(words.size() - piece.size()) == piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Verdict = LoginDialogue::Verdict;
    fuzzinput::Reader in(data, size);
    LoginDialogue dialogue;
    std::string stream, sincePassword;
    bool nameSent = false, passwordSent = false;
    while (!in.AtEnd()) {
        const std::string_view chunk = in.Chunk();
        const size_t from = stream.size();
        stream.append(chunk);
        auto holds = [&](std::string_view piece) { return EndsFrom(stream, from, piece); };
        const bool words = std::string_view(chunk).find_first_not_of(kSpace) != std::string::npos;
        const bool busy = holds("logined!") || holds("too many!");
        const bool loggedIn = holds(">");
        const LoginDialogue::Step step = dialogue.Judge(chunk);
        if (passwordSent) {
            sincePassword.append(chunk);
            Check(!step.sendName && !step.sendPassword);
            Check(step.verdict == (busy       ? Verdict::Busy
                                   : loggedIn ? Verdict::LoggedIn
                                              : Verdict::Wait));
            if (step.verdict != Verdict::Wait)
                return 0;
            continue;
        }
        const bool name = holds("name:") || (words && EndsWithWords(stream, "login:"));
        const bool password = holds("password:") || (words && EndsWithWords(stream, "Password:"));
        const bool refused = name && !password && nameSent;
        Check(step.sendName == (name && !refused));
        Check(step.sendPassword == (password && !refused));
        nameSent = nameSent || step.sendName;
        passwordSent = step.sendPassword;
        Verdict plain = Verdict::Wait;
        if (busy)
            plain = Verdict::Busy;
        else if (loggedIn)
            plain = Verdict::LoggedIn;
        else if (refused)
            plain = Verdict::NameRefused;
        Check(step.verdict == plain);
        if (plain != Verdict::Wait)
            return 0;  // the login reads no further
    }
    // The attempt ends in silence: refused when the device waits at a prompt.
    bool atPrompt = false;
    for (const char* prompt : {"name:", "password:", "login:", "Password:"})
        atPrompt = atPrompt || EndsWithWords(sincePassword, prompt);
    Check(dialogue.AtPromptAfterPassword() == (passwordSent && atPrompt));
    return 0;
}
