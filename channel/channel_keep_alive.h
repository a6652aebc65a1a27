// What a front end does while the channel waits for the device. The waits run on the
// user-interface thread for seconds, up to minutes; the wizard uses this to keep its windows
// painted and answering the window system meanwhile. The channel calls it often enough for
// that, at least every kKeepAliveIntervalMs of real time during every wait and pause, and
// never between a read and the handling of what was read.
#pragma once

#include <functional>

inline constexpr int kKeepAliveIntervalMs = 15;

using ChannelKeepAlive = std::function<void()>;

// Installs the front end's keep-alive (empty: none, the default) and returns the one it
// replaces.
ChannelKeepAlive SetChannelKeepAlive(ChannelKeepAlive keepAlive);
bool HasChannelKeepAlive();

// Runs the keep-alive when one is installed and kKeepAliveIntervalMs have passed since its
// last run; never inside itself.
void KeepChannelAlive();
