#include "cli/ports/device_watch.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "cli/interrupts.h"
#include "cli/ports/echo_probe.h"
#include "cli/ports/link_flags.h"
#include "cli/ports/neighbour_table.h"

namespace {

using Clock = std::chrono::steady_clock;

// A device is noticed within this long of its first echo reply.
constexpr int kWaitAskMs = 100;
// How often a cable without carrier is looked at for one.
constexpr int kNoCarrierLookMs = 20;
// Gone by echo: three requests in a row without a reply, each given the monitor's second.
constexpr int kGoneAskMs = 1000;
constexpr int kGoneFailures = 3;
// How often the cable itself is looked at while the kernel says nothing: its word on a
// carrier's change may come up to a second late.
constexpr int kCableLookMs = 50;

// Sleeps until `until`, or less once a stop has been asked for.
void PauseUntil(Clock::time_point until) {
    while (!StopAsked() && Clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
        timespec t{static_cast<time_t>(left.count() / 1'000'000'000),
                   static_cast<long>(left.count() % 1'000'000'000)};
        nanosleep(&t, nullptr);
    }
}

}  // namespace

Wait WaitForDevice(Answer& answer) {
    EchoProbe probe;
    if (!probe.Ready())
        return Wait::NoSocket;
    CableMark cable = MarkCable(probe.Address());
    while (!StopAsked()) {
        const auto asked = Clock::now();
        // No request while the cable has no carrier: it could only start a resolution of the
        // IAD's address that fails, and the kernel tries that again only a second later, when
        // the next device may long be there.
        if (cable.index > 0) {
            cable.link = LinkStateOf(cable.index);
            if (!cable.link.present)
                cable = MarkCable(probe.Address());  // an adapter plugged in again
        }
        if (cable.index > 0 && !(cable.link.flags & kLinkCarrier)) {
            PauseUntil(asked + std::chrono::milliseconds(kNoCarrierLookMs));
            continue;
        }
        if (probe.Ask(kWaitAskMs)) {
            // The reply has just resolved the neighbour; the table may lag a moment.
            auto mac = NeighbourMac(probe.Address());
            for (int i = 0; !mac && i < 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                mac = NeighbourMac(probe.Address());
            }
            answer = {probe.Address(), mac.value_or(""), MarkCable(probe.Address())};
            return Wait::Answered;
        }
        PauseUntil(asked + std::chrono::milliseconds(kWaitAskMs));
    }
    return Wait::Stopped;
}

void WaitUntilGone(const std::string& mac, const CableMark* found) {
    EchoProbe probe;
    CableWatch cable(probe.Address(), mac, found ? *found : MarkCable(probe.Address()));
    if (cable.Now() != CableSign::None)
        return;
    // Watches the cable until `until`; true once it says the device went.
    auto goneBy = [&cable](Clock::time_point until) {
        while (!StopAsked() && cable.Watching()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{cable.Fd(), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, kCableLookMs)));
            if (cable.Look() != CableSign::None)
                return true;
        }
        if (!cable.Watching())
            PauseUntil(until);
        return false;
    };
    int failures = 0;
    while (!StopAsked()) {
        const auto asked = Clock::now();
        EchoProbe::Heard heard = EchoProbe::Heard::Nothing;
        if (probe.Send()) {
            while ((heard = probe.Await(kGoneAskMs, cable.Fd(),
                                        cable.Watching() ? kCableLookMs : -1)) ==
                   EchoProbe::Heard::Look) {
                if (cable.Look() != CableSign::None)
                    return;
            }
        }
        if (heard == EchoProbe::Heard::Reply) {
            failures = 0;
            if (!mac.empty()) {
                const auto answering = NeighbourMac(probe.Address());
                if (answering && *answering != mac)
                    return;
            }
        } else if (!StopAsked() && ++failures >= kGoneFailures) {
            return;
        }
        if (goneBy(asked + std::chrono::milliseconds(kGoneAskMs)))
            return;
    }
}
