#include "monitor/icmp_socket.h"

#include <linux/errqueue.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "monitor/echo_packet.h"

namespace {

int SetTimeout(int fd, int option, int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0 ? 0 : errno;
}

IcmpReadResult ReadFailure(int& error) {
    error = errno;
    return error == EAGAIN || error == EWOULDBLOCK ? IcmpReadResult::TimedOut
                                                   : IcmpReadResult::Failed;
}

class PosixIcmpSocket : public IcmpSocket {
  public:
    explicit PosixIcmpSocket(int fd) : m_fd(fd) {}
    ~PosixIcmpSocket() override { close(m_fd); }

    int SetReceiveTimeout(int milliseconds) override {
        return SetTimeout(m_fd, SO_RCVTIMEO, milliseconds);
    }
    int SetSendTimeout(int milliseconds) override {
        return SetTimeout(m_fd, SO_SNDTIMEO, milliseconds);
    }
    int Fd() const override { return m_fd; }

    bool SendTo(const uint8_t* message, size_t length, const sockaddr_in& to, int& error) override {
        ssize_t sent =
            sendto(m_fd, message, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent < 0) {
            error = errno;
            return false;
        }
        return true;
    }

  protected:
    int m_fd;
};

class RawIcmpSocket : public PosixIcmpSocket {
  public:
    using PosixIcmpSocket::PosixIcmpSocket;

    IcmpReadResult ReceiveFrom(uint8_t* buffer, size_t capacity, size_t& length, sockaddr_in& from,
                               int& error) override {
        socklen_t fromLength = sizeof from;
        ssize_t n =
            recvfrom(m_fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            return ReadFailure(error);
        length = static_cast<size_t>(n);
        return IcmpReadResult::Datagram;
    }
};

// The kernel writes the bound identifier into every request, answers the checksum itself,
// delivers only the replies carrying that identifier, and leaves out the IPv4 header. ICMP
// errors that answer its requests (destination unreachable and the like) come only through the
// error queue (IP_RECVERR); a raw socket receives them as datagrams, so they are given back as
// the datagrams a raw socket would have shown, and count the same.
class DatagramIcmpSocket : public PosixIcmpSocket {
  public:
    DatagramIcmpSocket(int fd, uint16_t boundIdentifier, uint16_t requestIdentifier)
        : PosixIcmpSocket(fd), m_bound(boundIdentifier), m_request(requestIdentifier) {}

    bool SendTo(const uint8_t* message, size_t length, const sockaddr_in& to, int& error) override {
        if (PosixIcmpSocket::SendTo(message, length, to, error))
            return true;
        // An error that is still queued is also reported as the failure of the next call on
        // the socket, a send included. It belongs to the receive step, which reads it from the
        // queue; this request may still go.
        if (!ErrorQueued())
            return false;
        return PosixIcmpSocket::SendTo(message, length, to, error);
    }

    IcmpReadResult ReceiveFrom(uint8_t* buffer, size_t capacity, size_t& length, sockaddr_in& from,
                               int& error) override {
        if (capacity < kRawErrorPrefix) {
            error = EINVAL;
            return IcmpReadResult::Failed;
        }
        // One that came after the last receive step ended waits in the queue.
        if (ReadQueuedError(buffer, capacity, length, from))
            return IcmpReadResult::Datagram;
        iovec part{buffer + kIpv4HeaderSize, capacity - kIpv4HeaderSize};
        alignas(cmsghdr) char control[64];
        msghdr message = Message(from, part, control, sizeof control);
        ssize_t n = recvmsg(m_fd, &message, 0);
        if (n < 0) {
            IcmpReadResult failure = ReadFailure(error);
            // An error that arrives during the wait ends it with its code; the message itself
            // is in the queue.
            if (failure == IcmpReadResult::Failed &&
                ReadQueuedError(buffer, capacity, length, from))
                return IcmpReadResult::Datagram;
            return failure;
        }
        length = MakeRawView(buffer, static_cast<size_t>(n), TtlOf(message), from.sin_addr.s_addr,
                             m_bound, m_request);
        return IcmpReadResult::Datagram;
    }

  private:
    // A receive of one part into `part`, its peer into `peer`, its control data into `control`.
    static msghdr Message(sockaddr_in& peer, iovec& part, char* control, size_t controlSize) {
        msghdr message{};
        message.msg_name = &peer;
        message.msg_namelen = sizeof peer;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = controlSize;
        return message;
    }

    static int TtlOf(msghdr& message) {
        int ttl = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL &&
                c->cmsg_len >= CMSG_LEN(sizeof ttl))
                std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
        }
        return ttl;
    }

    bool ErrorQueued() {
        uint8_t byte;
        return recv(m_fd, &byte, sizeof byte, MSG_ERRQUEUE | MSG_PEEK | MSG_DONTWAIT) >= 0;
    }

    // Takes one entry off the error queue without waiting. True when it was an ICMP error,
    // then laid out in `buffer` as a raw socket shows it; an error of this host's own (a
    // local one) is no datagram and is dropped.
    bool ReadQueuedError(uint8_t* buffer, size_t capacity, size_t& length, sockaddr_in& from) {
        iovec part{buffer + kRawErrorPrefix, capacity - kRawErrorPrefix};
        sockaddr_in destination{};
        alignas(cmsghdr) char control[256];
        msghdr message = Message(destination, part, control, sizeof control);
        ssize_t n = recvmsg(m_fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0)
            return false;
        const sock_extended_err* report = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR &&
                c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in)))
                report = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        }
        if (!report || report->ee_origin != SO_EE_ORIGIN_ICMP)
            return false;
        sockaddr_in sender{};
        std::memcpy(&sender, SO_EE_OFFENDER(report), sizeof sender);
        IcmpErrorReport error{report->ee_type, report->ee_code,        report->ee_info,
                              TtlOf(message),  sender.sin_addr.s_addr, destination.sin_addr.s_addr};
        from = {};
        from.sin_family = AF_INET;
        from.sin_addr = sender.sin_addr;
        length = MakeRawErrorView(buffer, static_cast<size_t>(n), error, m_bound, m_request);
        return true;
    }

    uint16_t m_bound;
    uint16_t m_request;
};

// The identifier as the wire carries it, read as a little-endian value: the bound "port"
// holds the two wire bytes in memory order.
in_port_t PortForIdentifier(uint16_t identifier) {
    const uint8_t wire[2] = {static_cast<uint8_t>(identifier),
                             static_cast<uint8_t>(identifier >> 8)};
    in_port_t port;
    std::memcpy(&port, wire, sizeof port);
    return port;
}

uint16_t IdentifierOfPort(in_port_t port) {
    uint8_t wire[2];
    std::memcpy(wire, &port, sizeof wire);
    return static_cast<uint16_t>(wire[0] | wire[1] << 8);
}

bool Bind(int fd, in_port_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = port;
    return bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

IcmpSocketResult Failure(int fd) {
    int error = errno;
    if (fd >= 0)
        close(fd);
    return {nullptr, error};
}

}  // namespace

IcmpSocketResult OpenDatagramIcmpSocket(uint16_t identifier) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return Failure(fd);
    const int on = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0)
        return Failure(fd);
    // Port 0 would ask the kernel to choose, so identifier 0 goes that way too.
    if (identifier == 0 || !Bind(fd, PortForIdentifier(identifier))) {
        if (!Bind(fd, 0))
            return Failure(fd);
    }
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
        return Failure(fd);
    return {std::make_unique<DatagramIcmpSocket>(fd, IdentifierOfPort(local.sin_port), identifier),
            0};
}

IcmpSocketResult OpenIcmpSocket(uint16_t identifier) {
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0)
        return {std::make_unique<RawIcmpSocket>(fd), 0};
    if (errno != EPERM && errno != EACCES)
        return Failure(-1);
    return OpenDatagramIcmpSocket(identifier);
}
