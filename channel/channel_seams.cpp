#include "channel/channel_seams.h"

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
