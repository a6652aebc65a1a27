/*
 * Starts a worker thread that runs the link monitor and returns 0 afterwards.
 */
#include "channel/link_monitor_thread.h"

#include "monitor/link_monitor.h"
#include "monitor/worker_thread.h"

unsigned LinkMonitorThreadProc(void*) {
    RunLinkMonitor();
    return 0;
}

bool StartLinkMonitorThread(void* page) {
    return AfxBeginThread(LinkMonitorThreadProc, page);
}
