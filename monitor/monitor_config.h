// How a front end has the link monitor speak: where its ping log goes and how it ends the
// process when it cannot work at all. The defaults are the wizard's: the standard streams,
// and the alert program's box (fatal_end.h). Set before the monitor starts; its thread reads
// it.
#pragma once

#include <cstdio>
#include <functional>

#include "base/system_message.h"

struct MonitorConfig {
    FILE* out = stdout;
    FILE* err = stderr;
    // Empty: the process is replaced by the alert program, which shows the box and ends with
    // status 1. A front end without a display ends the process its own way; where this
    // returns, the monitor returns too.
    std::function<void(const SystemMessage&)> fatalEnd;
};

MonitorConfig& MonitorConfiguration();
// Back to the defaults (tests use it between cases).
void ResetMonitorConfiguration();
