// What tests may change about the command channel: where it connects, how it pauses and which
// clock its waits read. The defaults are the IAD's real addresses, its telnet port, a real
// sleep, the steady clock and poll(2).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/iad_constants.h"

struct ChannelSeams {
    std::vector<std::string> addresses{kIadFirstAddress, kIadSecondAddress};
    unsigned short port = 23;
    std::function<void(int milliseconds)> sleep;  // empty: a real sleep
    std::function<long long()> now;               // milliseconds; empty: the steady clock
    // Waits until `fd` has something to read (or has been closed) or `milliseconds` have
    // passed on the channel's clock; empty: poll(2), which also wakes for IdleAlso.
    std::function<void(int fd, int milliseconds)> idle;
    std::function<void()> startMonitor;  // empty: the link monitor's worker thread
    // Told when an exchange has sent its first bytes, before its first pause (tests change
    // the network at that point).
    std::function<void()> exchangeStarted;
};

ChannelSeams& ChannelSeam();
void ResetChannelSeams();

// Pauses the user-interface thread for `milliseconds` through the seam.
void ChannelSleep(int milliseconds);
// The channel's clock, in milliseconds from an arbitrary start.
long long ChannelNow();
// What else ends an idle wait besides bytes (or the end) on the socket.
struct IdleAlso {
    bool connecting = false;  // the connection coming to stand (the socket writable)
    int wakeFd = -1;          // readable: another thread's word, such as a lost link
};

// Waits for bytes (or the end) on `fd` for at most `milliseconds`, without spinning, and
// less for what `also` names. True when it ended because `also.wakeFd` was readable.
bool ChannelIdle(int fd, int milliseconds, IdleAlso also = {});
