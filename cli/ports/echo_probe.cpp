#include "cli/ports/echo_probe.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "monitor/echo_packet.h"
#include "monitor/monitor_seams.h"
#include "monitor/tick_count.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReplyCapacity = 4096;

// Runs on across the probes of the process, so a late reply to an earlier probe's request
// is told from one to this probe's.
uint16_t g_sequence = 0;

}  // namespace

EchoProbe::EchoProbe() : m_address(MonitorSeam().destination) {
    m_destination.sin_family = AF_INET;
    if (inet_pton(AF_INET, m_address.c_str(), &m_destination.sin_addr) != 1) {
        m_error = EINVAL;
        return;
    }
    // The process id, as the monitor's: a batch's device children have other ids, so their
    // monitors' replies are not taken for this probe's.
    m_identifier = static_cast<uint16_t>(getpid());
    m_firstSequence = g_sequence;
    IcmpSocketResult opened = OpenIcmpSocket(m_identifier);
    m_socket = std::move(opened.socket);
    m_error = opened.error;
}

bool EchoProbe::Ask(int timeoutMs) {
    if (!m_socket)
        return false;
    uint8_t request[kEchoRequestSize];
    const uint16_t sequence = g_sequence++;
    FillEchoRequest(request, m_identifier, sequence, TickCount());
    int error = 0;
    if (!m_socket->SendTo(request, sizeof request, m_destination, error))
        return false;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t reply[kReplyCapacity];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        m_socket->SetReceiveTimeout(static_cast<int>(left));
        size_t length = 0;
        sockaddr_in from{};
        const IcmpReadResult read = m_socket->ReceiveFrom(reply, sizeof reply, length, from, error);
        if (read != IcmpReadResult::Datagram)
            return false;  // timed out, or a signal
        if (from.sin_addr.s_addr != m_destination.sin_addr.s_addr)
            continue;
        const auto echo = ReadEchoReply(reply, length, m_identifier, TickCount());
        // A reply to a request of this probe, not a late one to an earlier probe's.
        if (echo && static_cast<uint16_t>(echo->sequence - m_firstSequence) <=
                        static_cast<uint16_t>(sequence - m_firstSequence))
            return true;
    }
}
