/*
 * Turns the batch loop's events into metrics, a metrics file and messages to the service manager.
 * Each port event changes m_metrics first, so what is written or told afterwards already includes
 * it. TellStatus stays silent until Ready or NothingLeft has set m_ready, and m_toldStatus holds
 * the last line told, to keep repeats back.
 */
#include "cli/service/station_service.h"

#include "cli/service/prometheus_text.h"
#include "cli/service/results_log_tally.h"

namespace {

// Wall-clock time, so that live results compare with the times ParseLogTime reads from the log.
double SecondsSinceEpoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

StationService::StationService(const std::vector<std::string>& ports, SystemdNotifier notifier,
                               Progress& progress)
    : m_metrics(ports), m_notifier(std::move(notifier)), m_progress(progress) {}

bool StationService::Seed(std::string_view logText, const std::string& defaultPort,
                          std::string* error) {
    const std::optional<LogTally> tally = TallyResultsLog(logText, defaultPort, error);
    if (!tally)
        return false;
    // This adds to the counters, so seeding twice from one log would count its lines twice.
    tally->SeedInto(m_metrics);
    return true;
}

void StationService::Schedule(PeriodicTasks& tasks, std::chrono::milliseconds every) {
    // Without a folder no task is added, so KeepMetricsIn has to come before this call. The task
    // holds `this`, so the service must outlive its runs.
    if (m_folder)
        tasks.Add(every, [this] { WriteMetrics(); });
}

std::string StationService::StatusLine() const {
    return (m_stopping ? "stopping: " : "") + StationStatusLine(m_metrics);
}

void StationService::WriteMetrics() {
    if (!m_folder)
        return;
    std::string error;
    if (m_folder->Replace(RenderMetrics(m_metrics), &error)) {
        // A success arms the warning again for the next failure.
        m_writeFailed = false;
        return;
    }
    // Said once while it lasts: the station goes on without its file.
    if (!m_writeFailed)
        m_progress.Step("warning", "warning: " + error, {}, Progress::Weight::Result);
    m_writeFailed = true;
}

void StationService::TellStatus() {
    if (!m_ready)
        return;  // READY=1 carries the first line
    const std::string line = StatusLine();
    if (line == m_toldStatus)
        return;
    m_toldStatus = line;
    m_notifier.Status(line);
}

void StationService::Ready() {
    m_ready = true;
    m_toldStatus = StatusLine();
    m_notifier.Ready(m_toldStatus);
    WriteMetrics();
}

void StationService::NothingLeft(const std::string& why) {
    WriteMetrics();
    m_ready = true;
    m_stopping = true;
    // A notify-type service that exits without READY=1 is taken as failed, so readiness is told
    // even though the stop follows at once.
    m_notifier.Ready(why);
    m_notifier.Stopping(why + "; " + StationStatusLine(m_metrics));
}

void StationService::Ended() {
    WriteMetrics();
}

void StationService::PortUp(const std::string& port, bool up) {
    m_metrics.SetUp(port, up);
    TellStatus();
}

void StationService::PortBusy(const std::string& port, bool busy) {
    m_metrics.SetBusy(port, busy);
    TellStatus();
}

void StationService::Result(const std::string& port, const std::string& result, double seconds) {
    m_metrics.CountResult(port, result, SecondsSinceEpoch(), seconds);
    WriteMetrics();
    TellStatus();
}

void StationService::Stopping(const std::vector<std::string>&) {
    // Set before StatusLine() is called, which puts "stopping: " in front from here on, also for
    // later events.
    m_stopping = true;
    m_toldStatus = StatusLine();
    m_notifier.Stopping(m_toldStatus);
}
