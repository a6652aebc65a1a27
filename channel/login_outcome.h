// How one login attempt ended and why, from the dialogue and what the connection did. A
// refusal is the device asking for the name again instead of the password, or is judged from
// how the attempt ended: after the password, a device that falls silent at a login prompt,
// or closes the connection, did not take the login. Pure.
#pragma once

#include <cstddef>
#include <string>

#include "channel/login_dialogue.h"

enum class LoginOutcome {
    LoggedIn,  // the logged-in prompt
    Busy,      // the IAD reports the user logged in already, or too many users
    Refused,   // the IAD did not take the login; another address would not help
    NoAnswer,  // no login here: the next address, or no IAD found
};

enum class LoginReason {
    Prompt,                // logged in: the logged-in prompt came
    ReportsBusy,           // busy: "logined!" or "too many!"
    NameRefused,           // refused: asked for the name again instead of the password
    AskedAgain,            // refused: silent at a login prompt after the password
    ClosedAfterPassword,   // refused: closed or reset after the password, before the prompt
    NotConnected,          // the connection was refused, unreachable or never answered
    Silent,                // connected, and nothing came
    OnlyNegotiation,       // only telnet negotiation came
    TextWithoutPrompt,     // text came, but never a login prompt
    ClosedBeforePassword,  // closed or reset before the password went out
    NoLoggedInPrompt,      // prompts answered, then silence without the logged-in prompt
    TalkedTooLong,         // the attempt lasted as long as it may
};

// Why a whole login, every attempt of it, did not log in: what its front end tells the user.
enum class LoginFailure {
    None,      // it logged in
    NoSocket,  // no socket could be made for an attempt
    NoIad,     // no address answered with a login prompt
    Busy,      // the IAD reports the user logged in already, or too many users
    Refused,   // the IAD did not take the login
};

// How an attempt's wait ended when no chunk had ended it.
enum class AttemptEnd { Silence, Closed, Ceiling };

struct AttemptFacts {
    AttemptEnd end = AttemptEnd::Silence;
    bool connected = false;     // the connection stood at some point
    size_t telnetCommands = 0;  // received in the attempt
};

struct LoginConclusion {
    LoginOutcome outcome = LoginOutcome::NoAnswer;
    LoginReason reason = LoginReason::Silent;
};

// The attempt's wait is over without a verdict from a chunk.
LoginConclusion ConcludeAttempt(const LoginDialogue& dialogue, const AttemptFacts& facts);
// A chunk's verdict that ended the attempt (anything but Wait).
LoginConclusion ConclusionOf(LoginDialogue::Verdict verdict);

// What an attempt came to, as the channel tells its observers.
struct LoginAttemptReport {
    int attempt = 0;  // from 1
    std::string address;
    LoginConclusion conclusion;
    std::string lastText;  // the attempt's last bytes of text (LoginDialogue::kLastTextKept)
};

// A few words for the reason, such as "answered only with telnet negotiation".
const char* DescribeLoginReason(LoginReason reason);
