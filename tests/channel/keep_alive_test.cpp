#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "channel/channel_keep_alive.h"
#include "channel/channel_seams.h"

namespace {

using Clock = std::chrono::steady_clock;

// The front end's keep-alive counted, and the longest real gap between two of its runs.
class KeepAliveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetChannelSeams();
        SetChannelKeepAlive([this] {
            const Clock::time_point now = Clock::now();
            // The first run has no predecessor to measure a gap from.
            if (runs > 0)
                longestGap = std::max(longestGap, now - last);
            last = now;
            ++runs;
            KeepChannelAlive();  // a keep-alive that waits on the channel itself runs nothing
        });
    }
    void TearDown() override {
        // The callback captures the fixture, so it must be taken out before the fixture is
        // destroyed.
        SetChannelKeepAlive({});
        ResetChannelSeams();
    }

    int runs = 0;
    Clock::time_point last;
    Clock::duration longestGap{};
};

}  // namespace

TEST_F(KeepAliveTest, RunsThroughoutARealPauseThatStillLastsItsTime) {
    const Clock::time_point start = Clock::now();
    ChannelSleep(150);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_GE(runs, 4);
    // Generous for a loaded machine; a pause taken whole would leave a 150 ms gap.
    EXPECT_LT(longestGap, std::chrono::milliseconds(100));
}

TEST_F(KeepAliveTest, RunsWhileIdleAndTheIdleEndsWhenBytesArrive) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    });
    const Clock::time_point start = Clock::now();
    ChannelIdle(fds[0], 10'000);
    const Clock::duration took = Clock::now() - start;
    writer.join();
    // The byte arrives after about 100 ms while the idle may last 10 seconds, so ending within 5
    // shows that the byte ended it.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_GE(runs, 3);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(KeepAliveTest, APauseThroughTheSeamIsTakenWholeAndThenKeepsAlive) {
    std::vector<int> pauses;
    ChannelSeam().sleep = [&](int ms) { pauses.push_back(ms); };
    // Makes a keep-alive due before the pause. The replaced sleep then gets the 100 ms in one
    // call, and exactly one run follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(kKeepAliveIntervalMs + 5));
    ChannelSleep(100);
    EXPECT_EQ(pauses, std::vector<int>{100});
    EXPECT_EQ(runs, 1);
}

// A front end that asks for less is woken less often, and still throughout the pause.
TEST_F(KeepAliveTest, RunsAsOftenAsItAsksFor) {
    SetChannelKeepAlive({[this] { ++runs; }, 100});
    EXPECT_EQ(ChannelKeepAliveIntervalMs(), 100);
    const Clock::time_point start = Clock::now();
    ChannelSleep(450);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_GE(runs, 3);
    EXPECT_LE(runs, 5);
}
