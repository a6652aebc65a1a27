/*
 * Starts a detached std::thread and turns the std::system_error of a failed start into false.
 */
#include "monitor/worker_thread.h"

#include <system_error>
#include <thread>

bool AfxBeginThread(WorkerThreadProc proc, void* parameter) {
    try {
        std::thread(proc, parameter).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
