// How the command channel ended for a device, and what each front end makes of it: the
// wizard's message (or its system error box), the command line's exit status, the English
// line a terminal shows beside the message and the cause word a results log keeps. One table,
// so the front ends cannot drift.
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

// Why a device ended as it did, as a results log (and a line's queue) keeps it: one stable word
// each, which scripts and counts may rely on.
enum class Cause {
    Configured,    // the IAD took the configuration
    SaidNo,        // a reply came whole without what it had to hold
    NoReply,       // the IAD fell silent, or its reply did not end in time
    HungUp,        // the IAD closed the connection, or went away and took no new login
    LinkLost,      // the link monitor lost the IAD while a reply was awaited
    NoIad,         // nothing answered with a login prompt (or nothing could be reached)
    RefusedLogin,  // the IAD did not take the login
    Busy,          // someone else manages the IAD, or too many users are logged in
    Interrupted,   // the configuration was cut short on this side (a second interrupt)
};

struct OutcomeReport {
    int message;          // the string-table message the wizard shows; 0 for none
    bool systemErrorBox;  // the wizard's "System error,please try again!" box instead
    int status;           // the command line's exit status
    // The English line; "{address}" stands for the address that answered. Empty: none.
    const char* english;
    // The cause word's cause. NotTaken's is told by how the wait for the reply ended
    // (CauseOf(SequenceResult)); the table holds the cause of a reply that came whole.
    Cause cause;
};

namespace outcome_detail {
inline constexpr const char* kNoIadEnglish = "No IAD found; check the cable and try again.";
inline constexpr OutcomeReport kReports[] = {
    // Configured
    {string_id::kConfigured, false, 0, "The IAD is set up.", Cause::Configured},
    // NotTaken
    {string_id::kChannelFailed, false, 1, "The connection to the IAD failed; please try again.",
     Cause::SaidNo},
    // NoIad
    {string_id::kNoIad, false, 3, kNoIadEnglish, Cause::NoIad},
    // Busy
    {string_id::kIadBusy, false, 5,
     "The IAD is managed by someone else now; end the other session and try again.", Cause::Busy},
    // LoginRefused
    {string_id::kLoginRefused, false, 4,
     "The IAD refused the login; check the login name and password settings.", Cause::RefusedLogin},
    // NoSocket: nothing was reached
    {0, true, 1, "No connection could be made (no socket); try again.", Cause::NoIad},
    // NoConfigMode: logged in, but the prompts of configuration mode never came
    {0, true, 1, "The IAD at {address} did not reach configuration mode; try again.",
     Cause::NoReply},
    // GoneAtApply
    {string_id::kNoIad, false, 1, kNoIadEnglish, Cause::HungUp},
    // NoCommandLine
    {0, false, 1, "", Cause::NoReply},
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

constexpr Cause CauseOf(ChannelOutcome outcome) {
    return ReportOf(outcome).cause;
}
// The sequence's cause: a reply that lacked what it had to hold is told by how its wait ended
// (the device said no, fell silent, hung up, or the link was lost).
Cause CauseOf(const SequenceResult& result);

// "configured", "said-no", "no-reply", "hung-up", "link-lost", "no-iad", "refused-login",
// "busy", "interrupted".
const char* CauseWord(Cause cause);
// Whether trying the same device again can mend what the cause says: a device that fell
// silent, hung up, lost its link or was busy may do better a moment later; a device that said
// no, or refused the login, would say it again (and a login tried again and again can lock
// the device's account), and no IAD at all is nothing to try again.
bool RetryMends(Cause cause);
