#include "cli/batch/batch_run.h"

#include "cli/batch/batch_voice.h"
#include "cli/batch/device_child.h"
#include "cli/batch/row_dispatch.h"
#include "cli/interrupts.h"
#include "cli/ports/device_watch.h"

int RunBatch(const BatchPlan& plan, const LoginAccount& login, const ResultsLog& log,
             Progress& progress) {
    ResetBatchStop();
    GuardBatch();
    const size_t rows = plan.rows.size();
    // One port: each row taken in turn, by the next device without a result in this run.
    RowDispatch dispatch(static_cast<int>(rows));
    int batchStatus = cli_status::kConfigured;
    for (size_t i = 0; i < rows && !StopAsked(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const CheckedJob& job = plan.jobs[i];
        progress.SetRow(row);
        auto announce = [&] {
            progress.Step(
                "waiting",
                "row " + std::to_string(row) + " of " + std::to_string(rows) + " (" + job.mode +
                    "): waiting for an IAD",
                {{"rows", static_cast<int>(rows)}, {"mode", QString::fromStdString(job.mode)}});
        };
        announce();
        Answer answer;
        Wait wait;
        while ((wait = WaitForDevice(answer)) == Wait::Answered) {
            const RowDispatch::Taken taken = dispatch.Take(answer.mac, "");
            if (taken.kind != RowDispatch::Taken::Kind::Known)
                break;
            SayAlreadyDone(progress, answer.mac, taken.result);
            WaitUntilGone();
            if (!StopAsked())
                announce();
        }
        if (wait == Wait::NoSocket) {
            progress.Step("monitor-socket", "no ICMP socket to look for the device with", {},
                          Progress::Weight::Result);
            return cli_status::kFailed;
        }
        if (wait == Wait::Stopped)
            break;
        progress.Step("found",
                      "IAD " + (answer.mac.empty() ? "(MAC unknown)" : answer.mac) +
                          " answers at " + answer.address,
                      {{"mac", QString::fromStdString(answer.mac)},
                       {"address", QString::fromStdString(answer.address)}});

        const ResultRecord record = RowRecord(plan, row, answer.mac, answer.address);
        DeviceResult device = ConfigureInChild(job, login, record, log, progress);
        dispatch.Finish(answer.mac, EndRow(device, record, log, progress));
        if (device.outcome.status != cli_status::kConfigured &&
            batchStatus == cli_status::kConfigured)
            batchStatus = device.outcome.status;
        if (device.logFailed) {
            progress.SetRow(0);
            progress.Step("stopped", "stopped: the results log cannot be written", {},
                          Progress::Weight::Result);
            return cli_status::kFailed;
        }
        if (i + 1 == rows)
            return batchStatus;
        if (!StopAsked()) {
            SayWaitingGone(progress, answer.mac);
            WaitUntilGone();
        }
    }
    progress.SetRow(0);
    SayStopped(progress, dispatch.Given(), static_cast<int>(rows), log);
    return cli_status::kStopped;
}
