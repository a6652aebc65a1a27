// Whether a device is on the cable of the network the process is in, by ICMP echo alone: the
// batch waits for a device to answer, reads its MAC, and later waits for it to go away. A
// stop asked for (interrupts.h) ends either wait.
#pragma once

#include <string>

struct Answer {
    std::string address;
    std::string mac;  // empty when the neighbour table did not give it
};

enum class Wait { Answered, Stopped, NoSocket };

// Asks every 100 ms until the IAD answers echo, so a device is noticed within 0.2 s.
Wait WaitForDevice(Answer& answer);

// Asks once a second until three requests in a row have had no reply (its restart, or the
// cable pulled). Given the device's `mac`, also until another device answers in its place:
// one plugged in at once when it was unplugged, or behind a switch that keeps the link up.
void WaitUntilGone(const std::string& mac = "");
