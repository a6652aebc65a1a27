/*
 * Runs the start-up checks in order and stops at the first failure, so the socket probe runs only
 * after AfxSocketInit has succeeded.
 */
#include "channel/start_checks.h"

#include "base/platform_init.h"
#include "monitor/socket_check.h"

StartCheckResult CheckStartUp(CInstanceGuard& guard) {
    if (guard.Acquire(kInstanceName) == 0)
        return {StartCheck::OtherCopyRunning};
    if (!AfxSocketInit())
        return {StartCheck::NoSocketLibrary};
    if (const int error = MonitorSocketError())
        return {StartCheck::NoIcmpSocket, error};
    return {};
}
