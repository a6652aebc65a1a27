#include "monitor/monitor_seams.h"

#include "monitor/monitor_config.h"

MonitorSeams& MonitorSeam() {
    // Never destroyed: the worker thread is not joined and may still read it while the
    // process runs its exit handlers.
    static MonitorSeams* const seams = new MonitorSeams;
    return *seams;
}

void ResetMonitorSeams() {
    MonitorSeam() = MonitorSeams{};
}

MonitorConfig& MonitorConfiguration() {
    // Never destroyed, for the same reason.
    static MonitorConfig* const config = new MonitorConfig;
    return *config;
}

void ResetMonitorConfiguration() {
    MonitorConfiguration() = MonitorConfig{};
}
