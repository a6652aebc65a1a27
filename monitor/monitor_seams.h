// What tests may change about the link monitor. The defaults are what the user gets: the
// IAD's address, the real ICMP socket, clock and sleep, and the alert program beside the
// running one. Where its log goes and how it ends are the front end's (monitor_config.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/iad_constants.h"
#include "monitor/icmp_socket.h"

struct MonitorSeams {
    std::string destination = kIadFirstAddress;
    std::function<IcmpSocketResult(uint16_t identifier)> openSocket;  // empty: OpenIcmpSocket
    std::function<uint32_t()> tickCount;                              // empty: TickCount
    std::function<void(int milliseconds)> sleep;                      // empty: a real sleep
    std::string alertProgram;  // empty: tarnvex-mini-alert beside the running program
};

MonitorSeams& MonitorSeam();
void ResetMonitorSeams();
