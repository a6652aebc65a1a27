// Whether the IAD is on the cable, asked the link monitor's way: its ICMP echo request to the
// monitor's address, so that nothing but the one real telnet connection ever reaches the
// device. The batch asks this while it waits for a device and for the device to go away.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "monitor/icmp_socket.h"

class EchoProbe {
  public:
    // The monitor's socket (raw, or the unprivileged datagram kind) and its destination;
    // Ready() is false, with Error() set, when neither could be had.
    EchoProbe();
    bool Ready() const { return m_socket != nullptr; }
    int Error() const { return m_error; }
    const std::string& Address() const { return m_address; }

    // Sends one request and waits at most `timeoutMs` for the destination's echo reply to it
    // (or to an earlier request of this probe). False for no reply, a failed send, or a wait
    // cut short by a signal.
    bool Ask(int timeoutMs);

    // The same in two steps, for a caller that watches other things meanwhile: Send puts one
    // request out (false when it did not go); Await waits until `timeoutMs` after the send for
    // a reply to it (or to an earlier request), and gives Look early, when `wakeFd` is readable
    // or `lookMs` have passed, so that the caller can look and then await on.
    enum class Heard { Reply, Nothing, Look };
    bool Send();
    Heard Await(int timeoutMs, int wakeFd, int lookMs);

  private:
    std::unique_ptr<IcmpSocket> m_socket;
    int m_error = 0;
    std::string m_address;
    sockaddr_in m_destination{};
    uint16_t m_identifier = 0;
    uint16_t m_firstSequence = 0;
    uint16_t m_sequence = 0;  // of the latest request
    std::chrono::steady_clock::time_point m_sentAt{};
};
