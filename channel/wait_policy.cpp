#include "channel/wait_policy.h"

#include <algorithm>
#include <climits>

namespace {

// The silence the whole count stands for; 0 for a count that is used up at once.
long long CountSpanMs(const WaitPolicy& policy) {
    if (policy.pauseMs > 0)
        return static_cast<long long>(policy.pollBound) * policy.pauseMs;
    return policy.floorMs;
}

}  // namespace

int EmptyPollsIn(const WaitPolicy& policy, long long silentMs) {
    const long long span = CountSpanMs(policy);
    if (span <= 0)
        return policy.pollBound;
    const long long polls = std::max(silentMs, 0LL) * policy.pollBound / span;
    return static_cast<int>(std::min<long long>(polls, INT_MAX));
}

long long SilenceOf(const WaitPolicy& policy, int emptyPolls) {
    if (policy.pollBound <= 0 || emptyPolls <= 0)
        return 0;
    const long long span = CountSpanMs(policy);
    return (static_cast<long long>(emptyPolls) * span + policy.pollBound - 1) / policy.pollBound;
}

long long QuietWaitMs(const WaitPolicy& policy, int emptyPolls, long long now, long long startedAt,
                      long long silentSince) {
    const QuietDecision quiet = JudgeQuiet(policy, emptyPolls, now, startedAt, silentSince);
    if (quiet.step == QuietStep::Silent || quiet.step == QuietStep::Ceiling)
        return 0;
    long long wait = quiet.step == QuietStep::Idle
                         ? quiet.idleMs
                         : SilenceOf(policy, policy.pollBound - emptyPolls);
    wait = std::min(wait, startedAt + policy.ceilingMs - now);
    if (policy.silenceCeilingMs > 0)
        wait = std::min(wait, silentSince + policy.silenceCeilingMs - now);
    return std::max(wait, 1LL);
}

QuietDecision JudgeQuiet(const WaitPolicy& policy, int emptyPolls, long long now,
                         long long startedAt, long long silentSince) {
    if (now - startedAt >= policy.ceilingMs) {
        // Silence as long as the floor that meets the ceiling is silence still: only the count
        // of empty polls had not run out, and that says nothing about the device.
        const bool silent = policy.floorMs > 0 && now - silentSince >= policy.floorMs;
        return {silent ? QuietStep::Silent : QuietStep::Ceiling, 0};
    }
    if (policy.silenceCeilingMs > 0 && now - silentSince >= policy.silenceCeilingMs)
        return {QuietStep::Silent, 0};
    if (emptyPolls < policy.pollBound)
        return {QuietStep::Poll, 0};
    const long long floorFrom = policy.floorRestartsOnData ? silentSince : startedAt;
    const long long floorLeft = floorFrom + policy.floorMs - now;
    if (floorLeft <= 0)
        return {QuietStep::Silent, 0};
    const long long ceilingLeft = startedAt + policy.ceilingMs - now;
    return {QuietStep::Idle, floorLeft < ceilingLeft ? floorLeft : ceilingLeft};
}
