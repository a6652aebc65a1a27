#include "channel/wait_policy.h"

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
