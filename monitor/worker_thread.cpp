#include "monitor/worker_thread.h"

#include <system_error>
#include <thread>

#include "monitor/link_monitor.h"

bool AfxBeginThread(WorkerThreadProc proc, void* parameter) {
    try {
        std::thread(proc, parameter).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool StartLinkMonitorThread() {
    return AfxBeginThread(
        [](void*) -> unsigned {
            RunLinkMonitor();
            return 0;
        },
        nullptr);
}
