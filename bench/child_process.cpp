/*
 * Builds an environment, spawns a program with it, and turns what wait4 returns into a ChildCost.
 * The pid from StartChild is the only link between the steps: it goes to ReapChild, which blocks,
 * or to ReapChildWithin, which polls. Once either has collected the child, the pid is spent and
 * must not be waited on or signalled again.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

extern char** environ;

namespace bench {

namespace {

ChildCost CostOf(int status, const rusage& usage) {
    ChildCost cost;
    cost.waitStatus = status;
    // Seconds and microseconds are summed apart: 1 s 600000 us user plus 0 s 700000 us system
    // gives 1 + 1.3 = 2.3.
    cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // Linux gives ru_maxrss in KiB, so 2048 becomes 2 MiB.
    cost.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return cost;
}

}  // namespace

std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& overrides,
    const std::vector<std::string>& removed) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool dropped = std::find(removed.begin(), removed.end(), name) != removed.end();
        for (const auto& [key, value] : overrides)
            dropped = dropped || key == name;
        if (!dropped)
            env.push_back(entry);
    }
    // Appended after the filtering, so a name in both lists ends up set.
    for (const auto& [key, value] : overrides)
        env.push_back(key + '=' + value);
    return env;
}

pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& outputPath, std::string* error) {
    // The spawn call takes non-const char pointers; these copies own the characters and must stay
    // unmodified until it returns.
    std::vector<std::string> args = argv, vars = env;
    std::vector<char*> argp, envp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Must follow the open: both descriptors then share one file offset, so neither stream
    // overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        *error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return -1;
    }
    return pid;
}

ChildCost ReapChild(pid_t pid) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return CostOf(status, usage);
}

bool ReapChildWithin(pid_t pid, std::chrono::milliseconds limit, ChildCost* cost) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            *cost = CostOf(status, usage);
            return true;
        }
        // Checked after the poll, so a zero limit still polls once and never sleeps.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ExitedCleanly(const ChildCost& cost) {
    return WIFEXITED(cost.waitStatus) && WEXITSTATUS(cost.waitStatus) == 0;
}

}  // namespace bench
