// What a batch says of its rows and devices, the same on the plain network (batch_run.h) and
// on a station of ports (port_batch.h), so that a script reads both alike.
#pragma once

#include <string>

#include "cli/batch/device_child.h"
#include "cli/batch/results_log.h"
#include "cli/progress.h"

// The device `mac` has a result in this run already (`result`): it is not configured again.
void SayAlreadyDone(Progress& progress, const std::string& mac, const std::string& result);

// After its result the batch waits for the device `mac` (empty: unknown) to go away.
void SayWaitingGone(Progress& progress, const std::string& mac);

// The device of `record`'s row has ended: its line goes into the log when its process could
// not write it, and the row's result is said. Gives the result word.
std::string EndRow(DeviceResult& device, const ResultRecord& record, const ResultsLog& log,
                   Progress& progress);

// The batch ends with `done` of `rows` rows given a device; `why` (may be empty) goes before.
void SayStopped(Progress& progress, int done, int rows, const ResultsLog& log,
                const std::string& why = "");
