// Whether a device is on the cable of the network the process is in: the batch waits for a
// device to answer ICMP echo, reads its MAC, and later waits for it to go away, which the
// kernel tells at once where the cable says so (cable_watch.h) and echo tells otherwise. A
// stop asked for (interrupts.h) ends either wait.
#pragma once

#include <string>

#include "cli/ports/cable_watch.h"

struct Answer {
    std::string address;
    std::string mac;  // empty when the neighbour table did not give it
    CableMark cable;  // the cable it answered on, as it stood then
};

enum class Wait { Answered, Stopped, NoSocket };

// Asks every 100 ms until the IAD answers echo, so a device is noticed within 0.2 s; while the
// cable has no carrier it asks nothing and looks for one every 20 ms.
Wait WaitForDevice(Answer& answer);

// Until the device has gone, by the first of these signs: the interface that holds the route
// to the IAD's address loses its carrier or goes away (a cable pulled, a device switched off
// or restarting, an adapter unplugged), the address's neighbour entry comes to hold another
// MAC than the device's `mac`, or, asked once a second, three requests in a row have had no
// reply or another device answers in its place (behind a switch that keeps the link up).
// `found` is the cable as it stood when the device was found (a cable pulled and plugged in
// again since counts as its going); without it, as it stands when the wait begins.
void WaitUntilGone(const std::string& mac = "", const CableMark* found = nullptr);
