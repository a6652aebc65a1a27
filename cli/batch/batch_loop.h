// A batch on a station of ports: one device at a time on every port, all ports at once. Each
// port's cable is watched from inside its network namespace (port_watcher.h); the rows are
// taken in order by whichever port has a device ready (row_dispatch.h); each device is
// configured by a process of its own that enters its port's namespace before it opens any
// socket, so its telnet connection and its link monitor stay on its port, and logs its own
// line. INT, TERM and HUP let every device in hand finish and stop; a second within 5 s
// stops now. On a terminal each port has a status line that changes in place; otherwise
// every event is a line of its own, with its port.
#pragma once

#include <vector>

#include "base/login_account.h"
#include "cli/batch/batch_file.h"
#include "cli/batch/results_log.h"
#include "cli/ports/port_namespace.h"
#include "cli/progress.h"

struct StationView {
    bool statusLines = false;  // a status line per port on the terminal of `progress`
    bool colour = false;       // those lines coloured
};

// Gives 0 when every row was configured, the status of the first row (in the file's order)
// that was not otherwise, 1 when the results log could not be written or no port could go on,
// and 130 when stopped before every row had its device.
int RunStationBatch(const BatchPlan& plan, const LoginAccount& login, const ResultsLog& log,
                    Progress& progress, std::vector<PortNamespace>& ports, const StationView& view);
