#include "channel/channel_keep_alive.h"

#include <chrono>
#include <utility>

namespace {

struct KeepAliveState {
    ChannelKeepAlive keepAlive;
    std::chrono::steady_clock::time_point lastRun{};
    bool running = false;
};

KeepAliveState& State() {
    static KeepAliveState state;
    return state;
}

}  // namespace

ChannelKeepAlive SetChannelKeepAlive(ChannelKeepAlive keepAlive) {
    std::swap(State().keepAlive, keepAlive);
    return keepAlive;
}

bool HasChannelKeepAlive() {
    return static_cast<bool>(State().keepAlive.run);
}

int ChannelKeepAliveIntervalMs() {
    return State().keepAlive.intervalMs;
}

void KeepChannelAlive() {
    KeepAliveState& state = State();
    if (!state.keepAlive.run || state.running)
        return;
    // Real time, not the channel's clock: painting and the window system's pings are real.
    const auto now = std::chrono::steady_clock::now();
    if (now - state.lastRun < std::chrono::milliseconds(state.keepAlive.intervalMs))
        return;
    state.running = true;
    state.keepAlive.run();
    state.running = false;
    state.lastRun = std::chrono::steady_clock::now();
}
