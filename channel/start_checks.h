// What every front end checks before it talks to the IAD: that it is the only copy, since a
// wizard and a command line must never talk to one device at once, and that the link monitor
// will get its ICMP socket. The monitor's socket is opened only once the configuration has
// started to go out; a run that could not watch the link would then end half-way through it.
#pragma once

#include "base/instance_guard.h"

// What a second copy is told.
inline constexpr const char* kOtherCopyText = "The other Tarnvex_mini tool is running now!";

enum class StartCheck {
    Ready,
    OtherCopyRunning,  // another copy holds the guard
    NoSocketLibrary,   // the socket library cannot be used
    NoIcmpSocket,      // the link monitor would get no ICMP socket
};

struct StartCheckResult {
    StartCheck check = StartCheck::Ready;
    int socketError = 0;  // NoIcmpSocket: the code the monitor would report
};

// Acquires `guard` under kInstanceName, then asks for the socket library and for the link
// monitor's socket (opened and closed again at once); the first that fails decides.
StartCheckResult CheckStartUp(CInstanceGuard& guard);
