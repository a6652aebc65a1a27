#include "channel/login_outcome.h"

// The tests run from the strongest evidence to the weakest, and each relies on those above having
// returned, so their order is part of the result.
LoginConclusion ConcludeAttempt(const LoginDialogue& dialogue, const AttemptFacts& facts) {
    using O = LoginOutcome;
    using R = LoginReason;
    if (dialogue.PasswordSent()) {
        if (facts.end == AttemptEnd::Closed)
            return {O::Refused, R::ClosedAfterPassword};
        // Silence counts as a refusal only with a login prompt as the last text. Silence after
        // other text, or reaching the ceiling, falls through and becomes NoAnswer.
        if (facts.end == AttemptEnd::Silence && dialogue.AtPromptAfterPassword())
            return {O::Refused, R::AskedAgain};
    }
    if (!facts.connected)
        return {O::NoAnswer, R::NotConnected};
    if (dialogue.TextBytes() == 0) {
        if (facts.telnetCommands > 0)
            return {O::NoAnswer, R::OnlyNegotiation};
        // Without text, an attempt that reached the ceiling is reported as Silent too; only a
        // close is told apart.
        return {O::NoAnswer, facts.end == AttemptEnd::Closed ? R::ClosedBeforePassword : R::Silent};
    }
    if (!dialogue.PromptSeen())
        return {O::NoAnswer, R::TextWithoutPrompt};
    if (facts.end == AttemptEnd::Ceiling)
        return {O::NoAnswer, R::TalkedTooLong};
    // The password cannot have gone out here, since a close after it has already returned as
    // Refused.
    if (facts.end == AttemptEnd::Closed)
        return {O::NoAnswer, R::ClosedBeforePassword};
    return {O::NoAnswer, R::NoLoggedInPrompt};
}

LoginConclusion ConclusionOf(LoginDialogue::Verdict verdict) {
    switch (verdict) {
        case LoginDialogue::Verdict::LoggedIn:
            return {LoginOutcome::LoggedIn, LoginReason::Prompt};
        case LoginDialogue::Verdict::Busy:
            return {LoginOutcome::Busy, LoginReason::ReportsBusy};
        case LoginDialogue::Verdict::NameRefused:
            return {LoginOutcome::Refused, LoginReason::NameRefused};
        case LoginDialogue::Verdict::Wait:
            break;
    }
    return {LoginOutcome::NoAnswer, LoginReason::Silent};
}

const char* DescribeLoginReason(LoginReason reason) {
    switch (reason) {
        case LoginReason::Prompt:
            return "the logged-in prompt came";
        case LoginReason::ReportsBusy:
            return "reports the user logged in already, or too many users";
        case LoginReason::NameRefused:
            return "asked for the user name again instead of the password";
        case LoginReason::AskedAgain:
            return "asked for the login again after the password";
        case LoginReason::ClosedAfterPassword:
            return "closed the connection after the password";
        case LoginReason::NotConnected:
            return "did not take the connection";
        case LoginReason::Silent:
            return "took the connection and said nothing";
        case LoginReason::OnlyNegotiation:
            return "answered only with telnet negotiation";
        case LoginReason::TextWithoutPrompt:
            return "answered with text but no login prompt";
        case LoginReason::ClosedBeforePassword:
            return "closed the connection before the login";
        case LoginReason::NoLoggedInPrompt:
            return "answered the login prompts but never showed the logged-in prompt";
        case LoginReason::TalkedTooLong:
            return "talked for as long as a login may last without ending it";
    }
    return "?";
}
