// The login dialogue with the IAD, chunk by chunk: which prompt to answer and when the login
// has succeeded, been refused or gone on for too long. Markers split between two reads are
// found, and none is answered twice. Pure: no socket, no messages.
#pragma once

#include <string>
#include <string_view>

class LoginDialogue {
  public:
    enum class Verdict {
        Wait,      // read on
        Busy,      // the IAD reports the user logged in already, or too many users
        Refused,   // the IAD asked again after the password: the login was not accepted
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

    // The text of the next chunk. `cut` when the read went on past a zero byte: what follows
    // that byte is not text, so the next chunk's text does not continue this one.
    Step Judge(std::string_view chunk, bool cut = false);

  private:
    std::string m_text;  // the carried bytes, then the chunk
    bool m_passwordSent = false;
    int m_answers = 0;
};
