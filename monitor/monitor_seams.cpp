#include "monitor/monitor_seams.h"

MonitorSeams& MonitorSeam() {
    // Never destroyed: the worker thread is not joined and may still read it while the
    // process runs its exit handlers.
    static MonitorSeams* const seams = new MonitorSeams;
    return *seams;
}

void ResetMonitorSeams() {
    MonitorSeam() = MonitorSeams{};
}
