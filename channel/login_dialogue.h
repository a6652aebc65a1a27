// The login dialogue with the IAD, chunk by chunk: which prompt to answer, and when the login
// has succeeded or been refused. Markers split between two reads are found, and none is
// answered twice. The prompts are the command line's own ("name:", "password:", anywhere in
// a chunk) and a Linux login's ("login:", "Password:", where they end the text received so
// far). The name goes out once: the name prompt again before any password prompt is the
// device refusing that name. The password goes out once: after it, a prompt is never
// answered again, and the login counts as refused only from how the attempt ends, not from
// words in a banner. Pure: no socket, no messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "channel/reply_rules.h"

class LoginDialogue {
  public:
    enum class Verdict {
        Wait,         // read on
        Busy,         // the IAD reports the user logged in already, or too many users
        LoggedIn,     // the logged-in prompt
        NameRefused,  // asked for the name again instead of the password
    };
    struct Step {
        bool sendName = false;
        bool sendPassword = false;
        Verdict verdict = Verdict::Wait;
    };

    // How much of the attempt's latest text is kept to show what the device said.
    static constexpr size_t kLastTextKept = 80;

    // The text of the next chunk.
    Step Judge(std::string_view chunk);

    bool PasswordSent() const { return m_passwordSent; }
    // A login prompt has come in this attempt.
    bool PromptSeen() const { return m_promptSeen; }
    // The text received since the password went out ends, white space aside, with a login
    // prompt: the device waits for a login again.
    bool AtPromptAfterPassword() const;
    size_t TextBytes() const { return m_textBytes; }
    // The attempt's last kLastTextKept bytes of text.
    const std::string& LastText() const { return m_lastText; }

  private:
    std::string m_text;  // the carried bytes, then the chunk
    // The end of the text: of all of it until the password goes out, then of what came since.
    TextEnd m_end;
    bool m_nameSent = false;
    bool m_passwordSent = false;
    bool m_promptSeen = false;
    size_t m_textBytes = 0;
    std::string m_lastText;
};
