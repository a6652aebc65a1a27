#include "base/link_lost.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "base/settings.h"

namespace {

struct Wake {
    std::mutex mutex;
    int fd = -1;
    pid_t owner = 0;  // the process the descriptor was made in
};

Wake& TheWake() {
    // Never destroyed: the monitor's thread may raise the flag while the process ends.
    static Wake* const wake = new Wake;
    return *wake;
}

// This process's descriptor, made when `make` and there is none yet; -1 otherwise. A copy
// forked from another process would share that process's counter, so it is not used (it
// stays open: it is the other process's to close).
int Fd(Wake& wake, bool make) {
    const pid_t self = getpid();
    if (wake.owner == self)
        return wake.fd;
    if (!make)
        return -1;
    wake.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wake.owner = self;
    // A flag raised before there was a descriptor: the new one says so too.
    if (wake.fd >= 0 && g_linkLost.load() == 1)
        eventfd_write(wake.fd, 1);
    return wake.fd;
}

void Drain(int fd) {
    uint64_t count = 0;
    while (fd >= 0 && read(fd, &count, sizeof count) > 0) {
    }
}

}  // namespace

int LinkLostWakeFd() {
    Wake& wake = TheWake();
    const std::lock_guard<std::mutex> lock(wake.mutex);
    return Fd(wake, true);
}

void RaiseLinkLost() {
    // The flag first: a descriptor made after this looks at it (under the same lock).
    g_linkLost.store(1);
    Wake& wake = TheWake();
    const std::lock_guard<std::mutex> lock(wake.mutex);
    if (const int fd = Fd(wake, false); fd >= 0)
        eventfd_write(fd, 1);
}

void ClearLinkLost() {
    g_linkLost.store(0);
    Wake& wake = TheWake();
    const std::lock_guard<std::mutex> lock(wake.mutex);
    Drain(Fd(wake, false));
}

void DropStaleLinkLostWake() {
    Wake& wake = TheWake();
    const std::lock_guard<std::mutex> lock(wake.mutex);
    // Under the lock, so that a raise cannot come between the test and the drain.
    if (g_linkLost.load() == 0)
        Drain(Fd(wake, false));
}
