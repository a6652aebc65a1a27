#include "cli/batch_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include "cli/device_record.h"
#include "cli/device_run.h"
#include "cli/iad_probe.h"
#include "cli/neighbour_table.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProbeTimeoutMs = 500;
constexpr auto kProbeInterval = std::chrono::seconds(1);

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) {
    g_stop = 1;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a pause ends at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Sleeps until `until`, or less once a stop has been asked for.
void PauseUntil(Clock::time_point until) {
    while (!g_stop && Clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
        timespec t{static_cast<time_t>(left.count() / 1'000'000'000),
                   static_cast<long>(left.count() % 1'000'000'000)};
        nanosleep(&t, nullptr);
    }
}

// Every probe comes at least a second after the one before, whichever wait asks.
Clock::time_point g_lastProbe{};

std::optional<std::string> PacedProbe() {
    PauseUntil(g_lastProbe + kProbeInterval);
    if (g_stop)
        return std::nullopt;
    g_lastProbe = Clock::now();
    return ProbeIad(kProbeTimeoutMs);
}

struct Answer {
    std::string address;
    std::string mac;
};

// Polls at most once a second until an IAD answers; nothing when stopped first.
std::optional<Answer> WaitForDevice() {
    while (!g_stop) {
        if (auto address = PacedProbe()) {
            // The handshake has just resolved the neighbour; the table may lag a moment.
            auto mac = NeighbourMac(*address);
            for (int i = 0; !mac && i < 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                mac = NeighbourMac(*address);
            }
            return Answer{*address, mac.value_or("")};
        }
    }
    return std::nullopt;
}

// Polls at most once a second until no IAD answers (its restart, or the cable pulled).
void WaitUntilGone() {
    while (!g_stop) {
        if (!PacedProbe() && !g_stop)
            return;
    }
}

// The device in a process of its own: the channel, the settings and the link monitor's
// thread all belong to one configuration, as in the wizard, and end with it.
DeviceOutcome ConfigureInChild(const CheckedJob& job, Progress& progress,
                               const std::string& transcriptPath) {
    std::fflush(stdout);
    std::fflush(stderr);
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return {};
    }
    if (child == 0) {
        // Ctrl+C reaches the whole terminal group; the device in hand is finished first.
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_DFL);
        close(ends[0]);
        ApplyJob(job);
        DeviceOutcome outcome;
        {
            DeviceDialogueRecord record(progress, transcriptPath);
            outcome = ConfigureDevice(progress);
        }
        if (write(ends[1], outcome.address.data(), outcome.address.size()) < 0) {
            // The parent then logs no address; the status still tells the result.
        }
        close(ends[1]);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(outcome.status);
    }
    close(ends[1]);
    DeviceOutcome outcome;
    char buffer[64];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) != 0) {
        if (n > 0)
            outcome.address.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : cli_status::kFailed;
    return outcome;
}

}  // namespace

int RunBatch(const std::vector<BatchRow>& rows, const std::vector<CheckedJob>& jobs,
             ResultsLog& log, Progress& progress, const std::string& logPath) {
    g_stop = 0;
    CatchStopSignals();
    std::map<std::string, std::string> results;  // MAC -> result word, this run
    int batchStatus = cli_status::kConfigured;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        progress.SetRow(row);
        auto announce = [&] {
            progress.Step("waiting",
                          "row " + std::to_string(row) + " of " + std::to_string(rows.size()) +
                              " (" + rows[i].input.mode + "): waiting for an IAD",
                          {{"rows", static_cast<int>(rows.size())},
                           {"mode", QString::fromStdString(rows[i].input.mode)}});
        };
        announce();
        std::optional<Answer> answer;
        while ((answer = WaitForDevice())) {
            auto known = results.find(answer->mac);
            if (answer->mac.empty() || known == results.end())
                break;
            progress.Step("already-done",
                          "device " + answer->mac + " already has a result in this run (" +
                              known->second + "): waiting for it to go away",
                          {{"mac", QString::fromStdString(answer->mac)},
                           {"result", QString::fromStdString(known->second)}});
            WaitUntilGone();
            if (!g_stop)
                announce();
        }
        if (!answer)
            break;
        progress.Step("found",
                      "IAD " + (answer->mac.empty() ? "(MAC unknown)" : answer->mac) +
                          " answers at " + answer->address,
                      {{"mac", QString::fromStdString(answer->mac)},
                       {"address", QString::fromStdString(answer->address)}});

        DeviceOutcome outcome =
            ConfigureInChild(jobs[i], progress, BatchTranscriptPath(logPath, row, answer->mac));
        const std::string result = ResultWord(outcome.status);
        if (!answer->mac.empty())
            results[answer->mac] = result;
        log.Append({LocalTimeStamp(), answer->mac,
                    outcome.address.empty() ? answer->address : outcome.address, jobs[i].mode,
                    rows[i].input.user, result});
        progress.Step("result", "row " + std::to_string(row) + ": " + result,
                      {{"status", outcome.status},
                       {"result", QString::fromStdString(result)},
                       {"mac", QString::fromStdString(answer->mac)}});
        if (outcome.status != cli_status::kConfigured && batchStatus == cli_status::kConfigured)
            batchStatus = outcome.status;
        if (i + 1 == rows.size())
            return batchStatus;
        if (!g_stop) {
            progress.Step(
                "waiting-gone",
                "waiting for " + (answer->mac.empty() ? "the device" : answer->mac) + " to go away",
                {{"mac", QString::fromStdString(answer->mac)}});
            WaitUntilGone();
        }
    }
    progress.SetRow(0);
    progress.Step("stopped", "stopped before the last row; the results so far are in the log");
    return cli_status::kStopped;
}
