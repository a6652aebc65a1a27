// Pure rules of the IAD dialogue: what a login chunk asks for, and which text ends the reply
// to a command.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "base/markers.h"

struct LoginChunkScan {
    enum class Verdict { Wait, Busy, LoggedIn };  // Busy: "logined!" or "too many!"
    bool askedName = false;                       // answer with the user name
    bool askedPassword = false;                   // answer with the password
    Verdict verdict = Verdict::Wait;
};

// One received chunk of the login dialogue. The busy messages are tested before the logged-in
// prompt, so a chunk with both is busy. `text` may begin with `carried` bytes kept from the
// previous chunk, so that a marker split between two reads is found; a marker that lies wholly
// inside them was judged with that chunk and does not count again.
LoginChunkScan ScanLoginChunk(std::string_view text, size_t carried = 0);

// The longest marker of the login dialogue: one byte less of it is all a chunk must carry.
inline constexpr size_t kLoginMarkerMax = std::max(
    {marker::kNamePrompt.size(), marker::kPasswordPrompt.size(), marker::kAlreadyLoggedIn.size(),
     marker::kTooManyUsers.size(), marker::kUserPrompt.size()});

// The end marker of the reply to `command`: chosen by the whole command text, then by the
// confirm flag.
std::string_view EndMarkerFor(std::string_view command, bool confirm);
