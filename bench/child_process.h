// A program started as a process of its own, and what it cost once it has ended: its exit
// status, its own CPU time (all its threads, user and system) and its peak resident size, as
// wait4 reports them. Whole-process benchmarks measure with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct ChildCost {
    int waitStatus = -1;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// The caller's environment with each of `overrides` (name, value) set in place of the
// caller's value, or added, and without the variables named in `removed`.
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& overrides,
    const std::vector<std::string>& removed = {});

// Starts argv[0] (a path, or a name looked up in PATH) with `env`, standard output and error both
// into the file `outputPath`. The pid, or -1 with *error saying why.
pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& outputPath, std::string* error);

// Waits for the child to end.
ChildCost ReapChild(pid_t pid);
// Waits at most `limit`; false, with the child still running, when it has not ended by then.
bool ReapChildWithin(pid_t pid, std::chrono::milliseconds limit, ChildCost* cost);

// True when the wait status says the child exited with status 0.
bool ExitedCleanly(const ChildCost& cost);

}  // namespace bench
