// The login dialogue with the IAD, chunk by chunk: which prompt to answer, and when the login
// has succeeded, been refused or gone on for too long. Markers split between two reads are
// found, and none is answered twice. The password goes out once: after it, a prompt is never
// answered again, and the login counts as refused only from how the attempt ends, not from
// words in a banner. Pure: no socket, no messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class LoginDialogue {
  public:
    enum class Verdict {
        Wait,      // read on
        Busy,      // the IAD reports the user logged in already, or too many users
        LoggedIn,  // the logged-in prompt
        GaveUp,    // prompts without end: this attempt found no IAD
    };
    struct Step {
        bool sendName = false;
        bool sendPassword = false;
        Verdict verdict = Verdict::Wait;
    };

    // Prompts answered in one attempt. A device that asks for the name again and again,
    // whatever it is told, would otherwise hold the wizard for as long as it keeps asking.
    static constexpr int kAnswerBound = 64;
    // How much of the attempt's latest text is kept to show what the device said.
    static constexpr size_t kLastTextKept = 80;

    // The text of the next chunk. `cut` when the read went on past a zero byte: what follows
    // that byte is not text, so the next chunk's text does not continue this one.
    Step Judge(std::string_view chunk, bool cut = false);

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
    void FollowAfterPassword(std::string_view chunk);

    std::string m_text;  // the carried bytes, then the chunk
    bool m_passwordSent = false;
    bool m_promptSeen = false;
    int m_answers = 0;
    size_t m_textBytes = 0;
    std::string m_lastText;
    // The end of the text since the password: its last bytes before trailing white space, a
    // white space run shown as one space; whether white space follows them; whether a cut
    // lies between them and what comes next.
    std::string m_tail;
    bool m_tailSpace = false;
    bool m_tailCut = false;
};
