// Work the batch loop does every so often between its events: a station's metrics file, a
// queue's heartbeat. Each task runs at the loop's first chance and then again every period;
// the loop waits in poll(2) no longer than until the next task is due. No clock of its own:
// the caller says when now is, so the rules are tested without waiting.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

// When one task is due: at once the first time, then `every` after its last run.
class PeriodicSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    explicit PeriodicSchedule(std::chrono::milliseconds every) : m_every(every) {}
    // Whether the task is due at `now`.
    bool Due(Clock::time_point now) const { return !m_ran || now >= m_last + m_every; }
    // Milliseconds until it is due (0: now), for poll(2).
    int MillisecondsUntilDue(Clock::time_point now) const;
    // It ran at `now`.
    void Ran(Clock::time_point now) {
        m_last = now;
        m_ran = true;
    }

  private:
    std::chrono::milliseconds m_every;
    Clock::time_point m_last{};
    bool m_ran = false;
};

class PeriodicTasks {
  public:
    using Clock = PeriodicSchedule::Clock;
    // `run` every `every`, the first time at the loop's first chance.
    void Add(std::chrono::milliseconds every, std::function<void()> run);
    // Milliseconds until the first task is due (0: now); -1 without any task.
    int MillisecondsUntilDue(Clock::time_point now) const;
    // Runs every task that is due at `now`, in the order they were added; true when any ran.
    bool RunDue(Clock::time_point now);

  private:
    struct Task {
        PeriodicSchedule schedule;
        std::function<void()> run;
    };
    std::vector<Task> m_tasks;
};
