#include "cli/ports/echo_probe.h"

#include <arpa/inet.h>
#include <poll.h>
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
    return Send() && Await(timeoutMs, -1, -1) == Heard::Reply;
}

bool EchoProbe::Send() {
    if (!m_socket)
        return false;
    uint8_t request[kEchoRequestSize];
    m_sequence = g_sequence++;
    m_sentAt = Clock::now();
    FillEchoRequest(request, m_identifier, m_sequence, TickCount());
    int error = 0;
    return m_socket->SendTo(request, sizeof request, m_destination, error);
}

EchoProbe::Heard EchoProbe::Await(int timeoutMs, int wakeFd, int lookMs) {
    if (!m_socket)
        return Heard::Nothing;
    const auto deadline = m_sentAt + std::chrono::milliseconds(timeoutMs);
    uint8_t reply[kReplyCapacity];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Heard::Nothing;
        if (wakeFd >= 0 || lookMs >= 0) {
            pollfd p[2] = {{m_socket->Fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const bool looks = lookMs >= 0 && lookMs < left;
            const int ready = poll(p, 2, static_cast<int>(looks ? lookMs : left));
            if (ready < 0)
                return Heard::Nothing;  // a signal
            if (p[1].revents || (ready == 0 && looks))
                return Heard::Look;
            if (ready == 0)
                continue;
        }
        m_socket->SetReceiveTimeout(static_cast<int>(left));
        size_t length = 0;
        sockaddr_in from{};
        int error = 0;
        const IcmpReadResult read = m_socket->ReceiveFrom(reply, sizeof reply, length, from, error);
        if (read != IcmpReadResult::Datagram)
            return Heard::Nothing;  // timed out, or a signal
        if (from.sin_addr.s_addr != m_destination.sin_addr.s_addr)
            continue;
        const auto echo = ReadEchoReply(reply, length, m_identifier, TickCount());
        // A reply to a request of this probe, not a late one to an earlier probe's.
        if (echo && static_cast<uint16_t>(echo->sequence - m_firstSequence) <=
                        static_cast<uint16_t>(m_sequence - m_firstSequence))
            return Heard::Reply;
    }
}
