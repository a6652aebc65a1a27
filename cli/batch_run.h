// A bench of devices one after another: for each row, wait for an IAD, configure it, log its
// MAC with the result, and wait for it to go away. Ctrl+C stops between devices.
#pragma once

#include <string>
#include <vector>

#include "cli/batch_file.h"
#include "cli/job_input.h"
#include "cli/progress.h"

// `jobs[i]` is `rows[i]` checked. Gives 0 when every row was configured, the status of the
// first row that was not otherwise, and 130 when stopped before the last row. With the log's
// path, each device's dialogue is written beside it (cli/device_record.h).
int RunBatch(const std::vector<BatchRow>& rows, const std::vector<CheckedJob>& jobs,
             ResultsLog& log, Progress& progress, const std::string& logPath = "");
