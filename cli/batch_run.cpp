#include "cli/batch_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "cli/device_record.h"
#include "cli/device_run.h"
#include "cli/echo_probe.h"
#include "cli/interrupts.h"
#include "cli/job_input.h"
#include "cli/neighbour_table.h"

namespace {

using Clock = std::chrono::steady_clock;

// A device is noticed within this long of its first echo reply.
constexpr int kWaitAskMs = 100;
// Gone: three requests in a row without a reply, each given the monitor's second.
constexpr int kGoneAskMs = 1000;
constexpr int kGoneFailures = 3;
// A device that answers echo may start its telnet service a little later.
constexpr int kRetryRefusedMs = 60'000;

// Sleeps until `until`, or less once a stop has been asked for.
void PauseUntil(Clock::time_point until) {
    while (!StopAsked() && Clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
        timespec t{static_cast<time_t>(left.count() / 1'000'000'000),
                   static_cast<long>(left.count() % 1'000'000'000)};
        nanosleep(&t, nullptr);
    }
}

struct Answer {
    std::string address;
    std::string mac;
};

enum class Wait { Answered, Stopped, NoSocket };

// Asks every 100 ms until the IAD answers echo.
Wait WaitForDevice(Answer& answer) {
    EchoProbe probe;
    if (!probe.Ready())
        return Wait::NoSocket;
    while (!StopAsked()) {
        const auto asked = Clock::now();
        if (probe.Ask(kWaitAskMs)) {
            // The reply has just resolved the neighbour; the table may lag a moment.
            auto mac = NeighbourMac(probe.Address());
            for (int i = 0; !mac && i < 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                mac = NeighbourMac(probe.Address());
            }
            answer = {probe.Address(), mac.value_or("")};
            return Wait::Answered;
        }
        PauseUntil(asked + std::chrono::milliseconds(kWaitAskMs));
    }
    return Wait::Stopped;
}

// Asks once a second until three requests in a row have had no reply (its restart, or the
// cable pulled).
void WaitUntilGone() {
    EchoProbe probe;
    int failures = 0;
    while (!StopAsked()) {
        const auto asked = Clock::now();
        if (probe.Ask(kGoneAskMs))
            failures = 0;
        else if (!StopAsked() && ++failures >= kGoneFailures)
            return;
        PauseUntil(asked + std::chrono::milliseconds(kGoneAskMs));
    }
}

// What the device's process tells the batch, in one write.
struct ChildReport {
    int status;
    int message;
    int logFailed;
    char address[64];
};

struct DeviceResult {
    DeviceOutcome outcome;
    bool logged = false;     // the device's line is in the log (or there is no log)
    bool logFailed = false;  // writing it failed
};

// The device in a process of its own: the channel, the settings and the link monitor's
// thread all belong to one configuration, as in the wizard, and end with it. It appends its
// own line to the log the moment it is done, so nothing is lost when the batch's own process
// is killed or its terminal goes away.
DeviceResult ConfigureInChild(const CheckedJob& job, ResultRecord record, const ResultsLog& log,
                              Progress& progress) {
    std::fflush(stdout);
    std::fflush(stderr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return {};
    }
    if (child == 0) {
        close(ends[0]);
        GuardDeviceRun(true);
        ApplyJob(job);
        ResultRecord interrupted = record;
        interrupted.result = ResultWord(cli_status::kStopped);
        PrepareInterruptedLine(log, ResultLine(interrupted) + "\n");

        DeviceOutcome outcome;
        {
            DeviceDialogueRecord dialogue(progress,
                                          BatchTranscriptPath(log.Path(), record.row, record.mac));
            outcome = ConfigureDevice(progress, {kRetryRefusedMs});
        }
        if (!outcome.address.empty())
            record.address = outcome.address;
        record.time = LocalTimeStamp();
        record.result = ResultWord(outcome.status);
        std::string error;
        const bool logged = log.Append(record, &error);
        if (!logged)
            progress.Step("log-failed", error + "; the batch stops after this device",
                          {{"log", QString::fromStdString(log.Path())}}, Progress::Weight::Result);
        ChildReport report{outcome.status, outcome.message, logged ? 0 : 1, {}};
        std::strncpy(report.address, outcome.address.c_str(), sizeof report.address - 1);
        if (write(ends[1], &report, sizeof report) < 0) {
            // The batch has gone; the line in the log is what counts.
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(outcome.status);
    }
    close(ends[1]);
    SetDeviceProcess(child);
    DeviceResult result;
    ChildReport report{};
    size_t got = 0;
    while (got < sizeof report) {
        const ssize_t n =
            read(ends[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    SetDeviceProcess(0);
    if (got == sizeof report) {
        report.address[sizeof report.address - 1] = '\0';
        result.outcome = {report.status, report.address, report.message};
        result.logged = true;
        result.logFailed = report.logFailed != 0;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == cli_status::kStopped) {
        result.outcome.status = cli_status::kStopped;  // stopped at once; it logged that
        result.logged = true;
    }
    return result;
}

}  // namespace

int RunBatch(const BatchPlan& plan, const ResultsLog& log, Progress& progress) {
    ResetBatchStop();
    GuardBatch();
    std::map<std::string, std::string> results;  // MAC -> result word, this run
    int batchStatus = cli_status::kConfigured;
    const size_t rows = plan.rows.size();
    size_t done = 0;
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
            auto known = results.find(answer.mac);
            if (answer.mac.empty() || known == results.end())
                break;
            progress.Step("already-done",
                          "device " + answer.mac + " already has a result in this run (" +
                              known->second + "): waiting for it to go away",
                          {{"mac", QString::fromStdString(answer.mac)},
                           {"result", QString::fromStdString(known->second)}});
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

        ResultRecord record;
        record.row = row;
        record.mac = answer.mac;
        record.address = answer.address;
        record.mode = job.mode;
        record.user = plan.rows[i].input.user;
        record.ip = job.staticIp;
        record.mask = job.staticMask;
        record.gateway = job.staticGateway;
        DeviceResult device = ConfigureInChild(job, record, log, progress);
        ++done;
        const std::string result = ResultWord(device.outcome.status);
        if (!device.logged) {
            record.time = LocalTimeStamp();
            record.result = result;
            std::string error;
            device.logFailed = !log.Append(record, &error);
            if (device.logFailed)
                progress.Step("log-failed", error, {{"log", QString::fromStdString(log.Path())}},
                              Progress::Weight::Result);
        }
        if (!answer.mac.empty())
            results[answer.mac] = result;
        progress.Step("result", "row " + std::to_string(row) + ": " + ResultLine(device.outcome),
                      {{"status", device.outcome.status},
                       {"result", QString::fromStdString(result)},
                       {"mac", QString::fromStdString(answer.mac)}},
                      Progress::Weight::Result);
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
            progress.Step(
                "waiting-gone",
                "waiting for " + (answer.mac.empty() ? "the device" : answer.mac) + " to go away",
                {{"mac", QString::fromStdString(answer.mac)}});
            WaitUntilGone();
        }
    }
    progress.SetRow(0);
    std::string line = done == 0 ? "stopped before the first device"
                                 : "stopped after " + std::to_string(done) + " of " +
                                       std::to_string(rows) + " rows";
    if (log.IsOpen())
        line += "; the results so far are in " + log.Path();
    progress.Step("stopped", line, {{"done", static_cast<int>(done)}}, Progress::Weight::Result);
    return cli_status::kStopped;
}
