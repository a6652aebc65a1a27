#include "channel/channel_seams.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "channel/channel_keep_alive.h"

ChannelSeams& ChannelSeam() {
    static ChannelSeams seams;
    return seams;
}

void ResetChannelSeams() {
    ChannelSeam() = ChannelSeams{};
}

// With a keep-alive installed, a real pause or idle wait is taken in slices so that the front
// end runs between them; a pause through the seam is taken whole, as the test asked for it.
void ChannelSleep(int milliseconds) {
    if (ChannelSeam().sleep) {
        ChannelSeam().sleep(milliseconds);
        KeepChannelAlive();
        return;
    }
    if (!HasChannelKeepAlive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    using namespace std::chrono;
    const steady_clock::time_point end =
        steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (steady_clock::time_point now = steady_clock::now(); now < end; now = steady_clock::now()) {
        std::this_thread::sleep_for(std::min<steady_clock::duration>(
            end - now, std::chrono::milliseconds(ChannelKeepAliveIntervalMs())));
        KeepChannelAlive();
    }
}

long long ChannelNow() {
    if (ChannelSeam().now)
        return ChannelSeam().now();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ChannelIdle(int fd, int milliseconds, IdleAlso also) {
    if (ChannelSeam().idle) {
        ChannelSeam().idle(fd, milliseconds);
        KeepChannelAlive();
        return false;
    }
    const short events = POLLIN | POLLRDHUP | (also.connecting ? POLLOUT : 0);
    pollfd p[2] = {{fd, events, 0}, {also.wakeFd, POLLIN, 0}};
    const nfds_t count = also.wakeFd >= 0 ? 2 : 1;
    if (!HasChannelKeepAlive()) {
        ::poll(p, count, milliseconds);
        return count == 2 && p[1].revents != 0;
    }
    using namespace std::chrono;
    const steady_clock::time_point end =
        steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (steady_clock::time_point now = steady_clock::now(); now < end; now = steady_clock::now()) {
        const auto slice =
            std::min<long long>(duration_cast<std::chrono::milliseconds>(end - now).count() + 1,
                                ChannelKeepAliveIntervalMs());
        const int ready = ::poll(p, count, static_cast<int>(slice));
        KeepChannelAlive();
        if (ready != 0)
            return count == 2 && p[1].revents != 0;
    }
    return false;
}
