// The station as its service manager and its line's dashboard see it: the batch loop's events
// (station_events.h) kept as the station's metrics (station_metrics.h), put in the metrics file
// after every result and every few seconds, and told to the service manager (sd_notify):
// READY=1 once the ports are watched, a STATUS= line of the ports and the counts whenever an
// event changes it, STOPPING=1 at the first interrupt. Either half may be missing: without a
// metrics folder there is no file, outside a service nobody to tell.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch/periodic_tasks.h"
#include "cli/batch/station_events.h"
#include "cli/progress.h"
#include "cli/service/metrics_file.h"
#include "cli/service/station_metrics.h"
#include "cli/service/systemd_notify.h"

class StationService : public StationEvents {
  public:
    // The station's `ports` (every one shown from the start); warnings go to `progress`.
    StationService(const std::vector<std::string>& ports, SystemdNotifier notifier,
                   Progress& progress);

    // The metrics file is kept in `folder` from now on.
    void KeepMetricsIn(MetricsFolder folder) { m_folder.emplace(std::move(folder)); }
    // The counters start from the results log's lines (`logText`, the whole log; one line per
    // attempt), those of a log without a port column under `defaultPort`. False, with *error
    // set, for a text that is no results log.
    bool Seed(std::string_view logText, const std::string& defaultPort, std::string* error);
    // The metrics file is written every `every` while the batch runs.
    void Schedule(PeriodicTasks& tasks, std::chrono::milliseconds every = std::chrono::seconds(5));
    // A run that ends before its ports are watched, with nothing left to do (`why`): the file
    // as the log leaves it, and ready and stopping at once, so the service ends cleanly.
    void NothingLeft(const std::string& why);
    // The batch has ended: the file's last version.
    void Ended();

    const StationMetrics& Metrics() const { return m_metrics; }
    // The STATUS= line as it stands.
    std::string StatusLine() const;

    void Ready() override;
    void PortUp(const std::string& port, bool up) override;
    void PortBusy(const std::string& port, bool busy) override;
    void Result(const std::string& port, const std::string& result, double seconds) override;
    void Stopping(const std::vector<std::string>& configuring) override;

  private:
    void WriteMetrics();
    void TellStatus();  // a new STATUS= line, when it changed

    StationMetrics m_metrics;
    std::optional<MetricsFolder> m_folder;
    SystemdNotifier m_notifier;
    Progress& m_progress;
    std::string m_toldStatus;
    bool m_ready = false;
    bool m_stopping = false;
    bool m_writeFailed = false;  // the last write failed, and was said
};
