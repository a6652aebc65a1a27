// The command channel's time run many times faster than real time: its pauses, its clock and
// its idle waits all through the channel's seams, so every wait keeps its order and
// proportion, its counts of empty polls included (they run at their rate on the channel's
// clock), and ends as it would in real time.
#pragma once

#include <poll.h>
#include <sys/prctl.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "channel/channel_seams.h"

// How much faster than real time tests run the channel. A sanitizer build does the device's
// and the channel's work several times slower, so its tests get a quarter of the speed-up.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kFastTimeFactor = 50;
#else
inline constexpr int kFastTimeFactor = 200;
#endif

// A span of the channel's time as the same span of the device's real time in a scenario
// played under kFastTimeFactor, in whole milliseconds.
inline std::string DeviceTime(int channelMs) {
    return std::to_string(channelMs / kFastTimeFactor) + "ms";
}

// `onSleep`, when given, sees every pause before it is taken.
inline void UseFastChannelTime(int factor, std::function<void(int ms)> onSleep = {}) {
    using namespace std::chrono;
    // Short sleeps need a fine timer slack to stay short.
    prctl(PR_SET_TIMERSLACK, 1UL);
    const steady_clock::time_point start = steady_clock::now();
    ChannelSeam().now = [start, factor] {
        return duration_cast<microseconds>(steady_clock::now() - start).count() * factor / 1000;
    };
    ChannelSeam().sleep = [factor, onSleep](int ms) {
        if (onSleep)
            onSleep(ms);
        std::this_thread::sleep_for(microseconds(ms * 1000LL / factor));
    };
    ChannelSeam().idle = [factor](int fd, int ms) {
        const long long us = ms * 1000LL / factor + 1;
        const timespec wait{static_cast<time_t>(us / 1'000'000),
                            static_cast<long>(us % 1'000'000) * 1000};
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        ppoll(&p, 1, &wait, nullptr);
    };
}
