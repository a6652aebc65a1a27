#include "monitor/monitor_seams.h"

MonitorSeams& MonitorSeam() {
    static MonitorSeams seams;
    return seams;
}

void ResetMonitorSeams() {
    MonitorSeam() = MonitorSeams{};
}
