// The batch loop's periodic work: each task at the first chance, then once per period, and
// the loop's wait no longer than until the soonest is due.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/batch/periodic_tasks.h"

using namespace std::chrono_literals;

TEST(PeriodicSchedule, IsDueFirstAtOnceThenEveryPeriod) {
    PeriodicSchedule schedule(5s);
    const PeriodicSchedule::Clock::time_point t0{100s};
    EXPECT_TRUE(schedule.Due(t0));
    EXPECT_EQ(schedule.MillisecondsUntilDue(t0), 0);
    schedule.Ran(t0);
    EXPECT_FALSE(schedule.Due(t0 + 4999ms));
    EXPECT_EQ(schedule.MillisecondsUntilDue(t0 + 1500ms), 3500);
    // Rounded up: a poll that wakes a moment early would find nothing due and spin.
    EXPECT_EQ(schedule.MillisecondsUntilDue(t0 + 4999ms + 500us), 1);
    EXPECT_TRUE(schedule.Due(t0 + 5s));
    EXPECT_EQ(schedule.MillisecondsUntilDue(t0 + 6s), 0);
}

// Two tasks of different periods (the metrics file every 5 s, a heartbeat every 2 s): each
// runs on its own period, in the order added, and the wait is the soonest's.
TEST(PeriodicTasks, RunsEachOnItsPeriodAndWaitsForTheSoonest) {
    PeriodicTasks tasks;
    const PeriodicTasks::Clock::time_point t0{1000s};
    EXPECT_EQ(tasks.MillisecondsUntilDue(t0), -1) << "no task: poll waits for an event";
    std::vector<std::string> ran;
    tasks.Add(5s, [&] { ran.push_back("metrics"); });
    tasks.Add(2s, [&] { ran.push_back("beat"); });
    EXPECT_EQ(tasks.MillisecondsUntilDue(t0), 0);
    tasks.RunDue(t0);
    EXPECT_EQ(ran, (std::vector<std::string>{"metrics", "beat"}));
    EXPECT_EQ(tasks.MillisecondsUntilDue(t0 + 500ms), 1500);
    tasks.RunDue(t0 + 500ms);
    EXPECT_EQ(ran.size(), 2u) << "nothing due yet";
    tasks.RunDue(t0 + 2s);
    tasks.RunDue(t0 + 4s);
    EXPECT_EQ(tasks.MillisecondsUntilDue(t0 + 4s), 1000) << "the metrics at 5 s";
    tasks.RunDue(t0 + 5s);
    EXPECT_EQ(ran, (std::vector<std::string>{"metrics", "beat", "beat", "beat", "metrics"}));
    // A loop held up for long runs a task once, not once per period it missed.
    tasks.RunDue(t0 + 60s);
    EXPECT_EQ(ran.size(), 7u);
    EXPECT_EQ(tasks.MillisecondsUntilDue(t0 + 60s), 2000);
}
