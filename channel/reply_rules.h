// Pure rules of the IAD dialogue: what a login chunk asks for, and which text ends the reply
// to a command.
#pragma once

#include <string_view>

struct LoginChunkScan {
    enum class Verdict { Wait, Refused, LoggedIn };
    bool askedName = false;      // answer with the user name
    bool askedPassword = false;  // answer with the password
    Verdict verdict = Verdict::Wait;
};

// One received chunk of the login dialogue, judged by itself. The refusals are tested before
// the logged-in prompt, so a chunk with both is a refusal.
LoginChunkScan ScanLoginChunk(std::string_view chunk);

// The end marker of the reply to `command`: chosen by the whole command text, then by the
// confirm flag.
std::string_view EndMarkerFor(std::string_view command, bool confirm);
