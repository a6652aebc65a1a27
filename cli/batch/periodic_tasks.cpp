/*
 * Works out how long the loop may wait for its next task, and runs the tasks that are due.
 */
#include "cli/batch/periodic_tasks.h"

#include <algorithm>

int PeriodicSchedule::MillisecondsUntilDue(Clock::time_point now) const {
    if (Due(now))
        return 0;
    // Rounded up: with 0.4 ms left, rounding down would give 0 while Due still says no, and the
    // loop would spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_last + m_every - now);
    return static_cast<int>(left.count());
}

void PeriodicTasks::Add(std::chrono::milliseconds every, std::function<void()> run) {
    m_tasks.push_back({PeriodicSchedule(every), std::move(run)});
}

int PeriodicTasks::MillisecondsUntilDue(Clock::time_point now) const {
    int soonest = -1;
    for (const Task& task : m_tasks) {
        const int left = task.schedule.MillisecondsUntilDue(now);
        soonest = soonest < 0 ? left : std::min(soonest, left);
    }
    return soonest;
}

bool PeriodicTasks::RunDue(Clock::time_point now) {
    bool ran = false;
    for (Task& task : m_tasks) {
        if (!task.schedule.Due(now))
            continue;
        // Marked before it runs, so the next period counts from `now`, not from the end of the
        // work.
        task.schedule.Ran(now);
        task.run();
        ran = true;
    }
    return ran;
}
