// What tests may change about the link monitor. The defaults are what the user gets: the
// IAD's address, the real ICMP socket, clock and sleep, the standard streams, and the end of
// the process behind a system message box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/iad_constants.h"
#include "base/system_message.h"
#include "monitor/icmp_socket.h"

struct MonitorSeams {
    std::string destination = kIadFirstAddress;
    std::function<IcmpSocketResult(uint16_t identifier)> openSocket;  // empty: OpenIcmpSocket
    std::function<uint32_t()> tickCount;                              // empty: TickCount
    std::function<void(int milliseconds)> sleep;                      // empty: a real sleep
    FILE* out = stdout;
    FILE* err = stderr;
    // Empty: the process is replaced by the alert program, which shows the box and ends
    // with status 1. Tests record the box instead; the monitor then returns.
    std::function<void(const SystemMessage&)> fatalEnd;
    std::string alertProgram;  // empty: tarnvex-mini-alert beside the running program
};

MonitorSeams& MonitorSeam();
void ResetMonitorSeams();
