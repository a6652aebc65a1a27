#include "channel/channel_seams.h"

#include <poll.h>

#include <chrono>
#include <thread>

ChannelSeams& Seams() {
    static ChannelSeams seams;
    return seams;
}

void ResetChannelSeams() {
    Seams() = ChannelSeams{};
}

void ChannelSleep(int milliseconds) {
    if (Seams().sleep) {
        Seams().sleep(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

long long ChannelNow() {
    if (Seams().now)
        return Seams().now();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ChannelIdle(int fd, int milliseconds) {
    if (Seams().idle) {
        Seams().idle(fd, milliseconds);
        return;
    }
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    ::poll(&p, 1, milliseconds);
}
