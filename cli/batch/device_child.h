// A batch's device configured in a process of its own: the channel, its flags and the link
// monitor's thread all belong to one configuration, as in the wizard, and end with it.
// The process appends its own line to the results log the moment it is done, so nothing is
// lost when the batch's own process is killed or its terminal goes away; then it sends the
// batch its report (child_frames.h) and ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

#include "cli/batch/child_frames.h"
#include "cli/batch/results_log.h"
#include "cli/batch/row_source.h"
#include "cli/device_run.h"
#include "cli/job_input.h"
#include "cli/progress.h"

struct DeviceResult {
    DeviceOutcome outcome;
    bool logged = false;     // the device's line is in the log (or there is no log)
    bool logFailed = false;  // writing it failed
};

// The log's line of `row` for the device `mac` that answered at `address`, without its time
// and result, as its first attempt.
ResultRecord RowRecord(const SourceRow& row, const std::string& mac, const std::string& address);

struct DeviceChildOptions {
    // What the process does first, before anything of the device, given its progress and the
    // descriptor of its frames (a batch on ports enters the port's network there). False: the
    // device cannot be reached, and is logged as failed.
    std::function<bool(Progress& progress, int frameFd)> enter;
    bool quiet = false;  // its signal handlers say nothing (GuardDeviceRun)
};

struct DeviceChild {
    pid_t pid = -1;    // -1: no process could be started
    int frameFd = -1;  // the read end of its frames, end of file once it has ended
};

DeviceChild StartDeviceChild(const CheckedJob& job, const LoginAccount& login,
                             const ResultRecord& record, const ResultsLog& log, Progress& progress,
                             const DeviceChildOptions& options = {});

// Once the frames have ended: waits for the process and says how the device ended, from its
// report or, without one, from how the process ended.
DeviceResult EndDeviceChild(pid_t pid, const std::optional<ChildReport>& report);

// Writes all of `bytes` to `fd`; gives up quietly when the reader has gone.
void WriteFrame(int fd, const std::string& bytes);

// Appends the line the device's process could not (it ended without its report): with
// `record`'s time set now and its result `result`; says so when the write fails.
void LogForTheChild(DeviceResult& device, ResultRecord record, const std::string& result,
                    const ResultsLog& log, Progress& progress);
