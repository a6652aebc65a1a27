/*
 * Keeps the process-wide list of raw observer pointers that TellChannelObservers walks; nothing
 * here deletes them.
 */
#include "channel/channel_observer.h"

#include <algorithm>

namespace {

std::vector<ChannelObserver*>& Registered() {
    static std::vector<ChannelObserver*> observers;
    return observers;
}

}  // namespace

void AddChannelObserver(ChannelObserver* observer) {
    // Null and repeated pointers are dropped, so one event reaches an observer once.
    if (observer &&
        std::find(Registered().begin(), Registered().end(), observer) == Registered().end())
        Registered().push_back(observer);
}

void RemoveChannelObserver(ChannelObserver* observer) {
    std::erase(Registered(), observer);
}

// This is the live list: adding or removing during a walk over it would invalidate the iteration.
const std::vector<ChannelObserver*>& ChannelObservers() {
    return Registered();
}
