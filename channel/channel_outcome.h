// How the command channel ended for a device, and what each front end makes of it: the
// wizard's message (or its system error box), the command line's exit status and the English
// line a terminal shows beside the message. One table, so the two front ends cannot drift.
#pragma once

#include <optional>
#include <string>

#include "base/string_table.h"
#include "channel/command_channel.h"
#include "channel/config_sequence.h"

enum class ChannelOutcome {
    Configured,    // the IAD took the configuration
    NotTaken,      // a reply lacked what it had to hold (a lost link ends its wait)
    NoIad,         // no address answered with a login prompt
    Busy,          // the IAD reports the user logged in already, or too many users
    LoginRefused,  // the IAD did not take the login
    NoSocket,      // no socket could be made for a login attempt
    NoConfigMode,  // logged in, but configuration mode was not reached
    // At the apply, neither the connection nor a new login answered: the IAD was there a
    // moment ago, so it went away.
    GoneAtApply,
    // At the apply, a new login logged in but did not reach configuration mode: nothing to
    // say beyond the failure itself.
    NoCommandLine,
};

struct OutcomeReport {
    int message;          // the string-table message the wizard shows; 0 for none
    bool systemErrorBox;  // the wizard's "System error,please try again!" box instead
    int status;           // the command line's exit status
    // The English line; "{address}" stands for the address that answered. Empty: none.
    const char* english;
};

namespace outcome_detail {
inline constexpr const char* kNoIadEnglish = "No IAD found; check the cable and try again.";
inline constexpr OutcomeReport kReports[] = {
    // Configured
    {string_id::kConfigured, false, 0, "The IAD is set up."},
    // NotTaken
    {string_id::kChannelFailed, false, 1, "The connection to the IAD failed; please try again."},
    // NoIad
    {string_id::kNoIad, false, 3, kNoIadEnglish},
    // Busy
    {string_id::kIadBusy, false, 5,
     "The IAD is managed by someone else now; end the other session and try again."},
    // LoginRefused
    {string_id::kLoginRefused, false, 4,
     "The IAD refused the login; check the login name and password settings."},
    // NoSocket
    {0, true, 1, "No connection could be made (no socket); try again."},
    // NoConfigMode
    {0, true, 1, "The IAD at {address} did not reach configuration mode; try again."},
    // GoneAtApply
    {string_id::kNoIad, false, 1, kNoIadEnglish},
    // NoCommandLine
    {0, false, 1, ""},
};
}  // namespace outcome_detail

constexpr const OutcomeReport& ReportOf(ChannelOutcome outcome) {
    return outcome_detail::kReports[static_cast<int>(outcome)];
}

// Nothing while the channel stands (Opened): the run goes on.
std::optional<ChannelOutcome> OutcomeOf(const ChannelOpening& opening);
ChannelOutcome OutcomeOf(const SequenceResult& result);

// The outcome's English line with the address filled in.
std::string EnglishLine(ChannelOutcome outcome, const std::string& address);

// The English line of a string-table message that an outcome shows; empty for any other.
std::string OutcomeMessageEnglish(int message);
