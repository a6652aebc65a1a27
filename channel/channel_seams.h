// What tests may change about the command channel: where it connects and how it pauses.
// The defaults are the IAD's real addresses, its telnet port and a real sleep.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ChannelSeams {
    std::vector<std::string> addresses{"192.168.100.1", "1.1.1.1"};
    unsigned short port = 23;
    std::function<void(int milliseconds)> sleep;  // empty: a real sleep
    std::function<void()> startMonitor;           // empty: the link monitor's worker thread
};

ChannelSeams& Seams();
void ResetChannelSeams();

// Pauses the user-interface thread for `milliseconds` through the seam.
void ChannelSleep(int milliseconds);
