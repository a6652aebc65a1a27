// The one batch loop: one device at a time on every port of a station, all ports at once. A
// batch without --ports is a station of one port, the machine's own network. Each port's cable
// is watched by a process of its own (port_watcher.h), inside the port's network namespace;
// the rows come from their source (row_source.h) in order, to whichever port has a device
// ready (row_dispatch.h); each device is configured by a process of its own that enters its
// port's namespace before it opens any socket, so its telnet connection and its link monitor
// stay on its port, and logs its own line. INT, TERM and HUP let every device in hand finish
// and stop; a second within 5 s stops now. On a terminal each port of a station has a status
// line that changes in place; otherwise every event is a line of its own, with its port. What
// the batch says is its voice's (batch_voice.h). A device whose attempt ended with a cause that
// a new attempt can mend (RetryMends) gets its row again on the same port a few seconds later,
// if it is still the device there; each attempt logs its own line. No new attempt begins
// after the first interrupt. The loop tells its hooks of each port's device, each result and
// the stop, and runs their periodic work in the time it would otherwise wait.
#pragma once

#include <vector>

#include "base/login_account.h"
#include "cli/batch/periodic_tasks.h"
#include "cli/batch/results_log.h"
#include "cli/batch/row_source.h"
#include "cli/batch/station_events.h"
#include "cli/ports/port_namespace.h"
#include "cli/progress.h"

struct StationView {
    bool statusLines = false;  // a status line per port on the terminal of `progress`
    bool colour = false;       // those lines coloured
};

struct RetryRule {
    int retries = 0;     // further attempts a device may get after its first
    int pauseMs = 3000;  // from an attempt's end to the next
    // After the pause, the device must answer again within this long, or it has gone away.
    int answerMs = 10'000;
};

// Who hears of the station's events, and the work done every so often while it runs; either
// may be missing.
struct BatchHooks {
    StationEvents* events = nullptr;
    PeriodicTasks* periodic = nullptr;
};

// The rows of `rows` on `ports`, or with no ports on the machine's own network. Gives 0 when
// every row was configured, the status of the first row (in the rows' order) that was not
// otherwise (its last attempt's), 1 when the results log could not be written or no port
// could go on, and 130 when stopped before every row had its device.
int RunBatch(RowSource& rows, const LoginAccount& login, const ResultsLog& log, Progress& progress,
             std::vector<PortNamespace>& ports, const StationView& view = {},
             const RetryRule& retry = {}, const BatchHooks& hooks = {});
