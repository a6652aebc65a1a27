// Pure rules of the IAD dialogue: what a login chunk asks for, and which text ends the reply
// to a command.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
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
    {marker::kNamePrompt.size(), marker::kPasswordPrompt.size(), marker::kLinuxNamePrompt.size(),
     marker::kLinuxPasswordPrompt.size(), marker::kAlreadyLoggedIn.size(),
     marker::kTooManyUsers.size(), marker::kUserPrompt.size()});

// The end of a growing text, white space aside: its last non-blank bytes, enough for the
// longest login marker, with a run of white space between them kept as one space.
class TextEnd {
  public:
    // Adds the next bytes of the text; true when they hold more than white space, so that the
    // end of the text came with them.
    bool Append(std::string_view bytes);
    // The text so far ends with `marker`, white space after it aside.
    bool EndsWith(std::string_view marker) const;
    void Clear() { *this = TextEnd(); }

  private:
    std::string m_tail;
    bool m_spaceAfter = false;  // white space followed the tail's last byte
};

// What the end of the text asks for: the prompts of a Linux login count only there.
LoginChunkScan ScanLoginTextEnd(const TextEnd& end);

// The end marker of the reply to `command`: chosen by the whole command text, then by the
// confirm flag.
std::string_view EndMarkerFor(std::string_view command, bool confirm);
