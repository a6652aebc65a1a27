// What a front end does while the channel waits for the device. The waits run on the
// user-interface thread for seconds, up to minutes; the wizard uses this to keep its windows
// painted and answering the window system meanwhile. The channel calls it often enough for
// that, at least every interval the keep-alive asks for (kKeepAliveIntervalMs unless it says
// otherwise) of real time during every wait and pause, and never between a read and the
// handling of what was read.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

inline constexpr int kKeepAliveIntervalMs = 15;

// The front end's keep-alive and how often it needs to run: a window system's every 15 ms; a
// front end with only a line to print now and then may ask for less, and its waits then wake
// less often.
struct ChannelKeepAlive {
    ChannelKeepAlive() = default;
    template <typename Run, typename = std::enable_if_t<std::is_invocable_v<Run&>>>
    ChannelKeepAlive(Run keepAlive, int everyMs = kKeepAliveIntervalMs)
        : run(std::move(keepAlive)), intervalMs(everyMs) {}

    std::function<void()> run;
    int intervalMs = kKeepAliveIntervalMs;
};

// Installs the front end's keep-alive (empty: none, the default) and returns the one it
// replaces.
ChannelKeepAlive SetChannelKeepAlive(ChannelKeepAlive keepAlive);
bool HasChannelKeepAlive();
// How often the installed keep-alive must run, in milliseconds.
int ChannelKeepAliveIntervalMs();

// Runs the keep-alive when one is installed and its interval has passed since its last run;
// never inside itself.
void KeepChannelAlive();
