#include "cli/batch/device_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/device_record.h"
#include "cli/interrupts.h"

namespace {

// A device that answers ICMP echo may start its telnet service a little later.
constexpr int kRetryRefusedMs = 60'000;

// The device's "interrupted" line, for the signal handler that ends its process at once.
const ResultsLog* g_log = nullptr;
char g_interruptedLine[2048];
size_t g_interruptedLength = 0;

void PrepareInterruptedLine(const ResultsLog& log, const std::string& line) {
    g_log = log.IsOpen() ? &log : nullptr;
    g_interruptedLength = std::min(line.size(), sizeof g_interruptedLine);
    std::memcpy(g_interruptedLine, line.data(), g_interruptedLength);
    SetStopAtOnce([] {
        if (g_log && g_interruptedLength > 0)
            g_log->AppendPrepared(g_interruptedLine, g_interruptedLength);
    });
}

[[noreturn]] void RunDevice(const CheckedJob& job, const LoginAccount& login, ResultRecord record,
                            const ResultsLog& log, Progress& progress,
                            const DeviceChildOptions& options, int frameFd) {
    // The line a stop at once leaves, made before a signal can ask for it; its time is when
    // the device's run began (a signal handler cannot read the local time).
    ResultRecord interrupted = record;
    interrupted.time = LocalTimeStamp();
    interrupted.result = CauseWord(Cause::Interrupted);
    PrepareInterruptedLine(log, log.Line(interrupted) + "\n");
    GuardDeviceRun(true, options.quiet);
    DeviceOutcome outcome;
    if (!options.enter || options.enter(progress, frameFd)) {
        DeviceDialogueRecord dialogue(
            progress, BatchTranscriptPath(log.Transcripts() ? log.Path() : "", record.row,
                                          record.mac, record.attempt));
        DeviceRunOptions run;
        run.retryRefusedMs = kRetryRefusedMs;
        outcome = ConfigureDevice(job, login, progress, run);
    }
    if (!outcome.address.empty())
        record.address = outcome.address;
    record.time = LocalTimeStamp();
    record.result = CauseWord(outcome.cause);
    std::string error;
    const bool logged = log.Append(record, &error);
    if (!logged)
        progress.Step("log-failed", error + "; the batch stops after this device",
                      {{"log", QString::fromStdString(log.Path())}}, Progress::Weight::Result);
    ChildReport report{
        outcome.status, outcome.message, logged ? 0 : 1, {}, static_cast<int>(outcome.cause)};
    std::strncpy(report.address, outcome.address.c_str(), sizeof report.address - 1);
    std::fflush(stdout);
    std::fflush(stderr);
    WriteFrame(frameFd, EncodeFrame(FrameKind::Report, EncodeReport(report)));
    std::_Exit(outcome.status);
}

}  // namespace

void WriteFrame(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0)
            at += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            return;  // the batch has gone; the line in the log is what counts
    }
}

ResultRecord RowRecord(const SourceRow& row, const std::string& mac, const std::string& address) {
    ResultRecord record;
    record.row = row.number;
    record.mac = mac;
    record.address = address;
    record.mode = row.job.mode;
    record.user = row.user;
    record.ip = row.job.staticIp;
    record.mask = row.job.staticMask;
    record.gateway = row.job.staticGateway;
    record.label = row.label;
    return record;
}

DeviceChild StartDeviceChild(const CheckedJob& job, const LoginAccount& login,
                             const ResultRecord& record, const ResultsLog& log, Progress& progress,
                             const DeviceChildOptions& options) {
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
        RunDevice(job, login, record, log, progress, options, ends[1]);
    }
    close(ends[1]);
    return {child, ends[0]};
}

DeviceResult EndDeviceChild(pid_t pid, const std::optional<ChildReport>& report) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    DeviceResult result;
    if (report) {
        result.outcome.status = report->status;
        result.outcome.address = report->address;
        result.outcome.message = report->message;
        result.outcome.cause = static_cast<Cause>(report->cause);
        result.logged = true;
        result.logFailed = report->logFailed != 0;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == cli_status::kStopped) {
        result.outcome.status = cli_status::kStopped;  // stopped at once; it logged that
        result.outcome.cause = Cause::Interrupted;
        result.logged = true;
    } else if (pid > 0) {
        // It ended without a word, wherever it was: the device may be half-configured.
        result.outcome.cause = Cause::Interrupted;
    }
    return result;
}

void LogForTheChild(DeviceResult& device, ResultRecord record, const std::string& result,
                    const ResultsLog& log, Progress& progress) {
    record.time = LocalTimeStamp();
    record.result = result;
    std::string error;
    device.logFailed = !log.Append(record, &error);
    if (device.logFailed)
        progress.Step("log-failed", error, {{"log", QString::fromStdString(log.Path())}},
                      Progress::Weight::Result);
}
