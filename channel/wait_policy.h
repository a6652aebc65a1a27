// How long a wait of the command channel lasts. Every wait counts empty polls of the
// non-blocking socket, and each wait has times besides: a floor that silence must last before
// the count may end the wait, and ceilings that end it however the device behaves. A wait does
// not spin through its count: it blocks until bytes come (or the link is lost), and the count
// runs at the rate its bound stands for, one empty poll per pause where the wait has a pause
// after each, else the bound over its floor (1,200,000 in 5 s for the login, 240 a
// millisecond). So the count and the floor run out together, in time, whatever the PC's
// speed. Pure rules, no socket and no clock here.
#pragma once

struct WaitPolicy {
    int pollBound = 0;                 // empty polls that count as silence
    bool countRestartsOnData = true;   // consecutive empty polls, or all of them
    int pauseMs = 0;                   // the time each empty poll stands for, where it has one
    int floorMs = 0;                   // silence ends the wait only after this long, too
    bool floorRestartsOnData = true;   // floor counted from the last chunk, or from the start
    int silenceCeilingMs = 0;          // silence that always ends the wait; 0: none
    int ceilingMs = 0;                 // the whole wait, from its start
    bool stopOnStoppingError = false;  // a lost network or connection, as the socket reports it
    bool stopOnLinkLost = false;       // the link monitor's flag
    // A wait also ends as soon as nothing more can come: end of stream, reset, refusal.
};

// What an empty poll leads to, given the clock.
enum class QuietStep {
    Poll,     // the count is not used up: poll again when bytes come, or after QuietWaitMs
    Idle,     // the count is used up but not the floor: wait `idleMs` for bytes, then poll
    Silent,   // silence long enough: the wait ends (also at the ceiling, after silence as
              // long as the floor)
    Ceiling,  // the wait has lasted as long as it may
};

struct QuietDecision {
    QuietStep step = QuietStep::Poll;
    long long idleMs = 0;
};

// `emptyPolls` as counted under the policy; times in milliseconds on one clock: `now`, when the
// wait started, and when silence began (the last chunk, or the start).
QuietDecision JudgeQuiet(const WaitPolicy& policy, int emptyPolls, long long now,
                         long long startedAt, long long silentSince);

// The empty polls that `silentMs` of silence stand for under `policy` (at most INT_MAX); and
// the silence that `emptyPolls` stand for, rounded up to whole milliseconds.
int EmptyPollsIn(const WaitPolicy& policy, long long silentMs);
long long SilenceOf(const WaitPolicy& policy, int emptyPolls);

// How long an empty poll may wait for bytes before JudgeQuiet's answer can change: until the
// count is used up, the floor has passed or a ceiling comes, whichever is first; at least 1.
// 0 when JudgeQuiet ends the wait now.
long long QuietWaitMs(const WaitPolicy& policy, int emptyPolls, long long now, long long startedAt,
                      long long silentSince);

// The waits of the channel.
namespace waits {
// Consecutive empty polls of one login attempt, 5 s without a chunk, 30 s in all: 240 a ms.
inline constexpr WaitPolicy kLogin{.pollBound = 1'200'000, .floorMs = 5'000, .ceilingMs = 30'000};
// Both waits of configuration mode together: one count, 10 s and 30 s from "enable"; 60 a ms.
inline constexpr WaitPolicy kConfigMode{.pollBound = 600'000,
                                        .countRestartsOnData = false,
                                        .floorMs = 10'000,
                                        .floorRestartsOnData = false,
                                        .ceilingMs = 30'000,
                                        .stopOnStoppingError = true};
// The check before applying: as the login, 240 empty polls a ms.
inline constexpr WaitPolicy kResync{
    .pollBound = 1'200'000, .floorMs = 5'000, .ceilingMs = 30'000, .stopOnStoppingError = true};
// A command's reply: one empty poll a ms, its pause, so two minutes of silence; 180 s in all.
inline constexpr WaitPolicy kExchange{.pollBound = 120'000,
                                      .pauseMs = 1,
                                      .ceilingMs = 180'000,
                                      .stopOnStoppingError = true,
                                      .stopOnLinkLost = true};
// The lines that leave the command line once the change is taken: nobody reads their
// replies, so a device that has gone quiet is not waited for.
inline constexpr WaitPolicy kClosingLine{.pollBound = 120'000,
                                         .pauseMs = 1,
                                         .silenceCeilingMs = 2'000,
                                         .ceilingMs = 180'000,
                                         .stopOnStoppingError = true,
                                         .stopOnLinkLost = true};
}  // namespace waits
