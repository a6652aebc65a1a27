// The monitor's ICMP socket. A raw socket where the process may open one; otherwise the
// kernel's unprivileged ICMP datagram socket, made to look like the raw one to its reader.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>

enum class IcmpReadResult { Datagram, TimedOut, Failed };

class IcmpSocket {
  public:
    virtual ~IcmpSocket() = default;

    // 0, or the error code of the failed call.
    virtual int SetReceiveTimeout(int milliseconds) = 0;
    virtual int SetSendTimeout(int milliseconds) = 0;

    // Sends one ICMP message; false (with `error` set) when it did not go.
    virtual bool SendTo(const uint8_t* message, size_t length, const sockaddr_in& to,
                        int& error) = 0;

    // Waits for one datagram and stores it as a raw socket delivers it, IPv4 header first, in
    // at most `capacity` bytes; `length` is what was stored.
    virtual IcmpReadResult ReceiveFrom(uint8_t* buffer, size_t capacity, size_t& length,
                                       sockaddr_in& from, int& error) = 0;

    // The descriptor to poll(2) for a datagram (readable, or an error queued), for a reader
    // that waits for other things too; -1 for a socket that has none.
    virtual int Fd() const { return -1; }
};

struct IcmpSocketResult {
    std::unique_ptr<IcmpSocket> socket;  // null when no socket could be had
    int error = 0;                       // then the code of the last failed call
};

// Tries the raw socket first and, where that is not permitted, the datagram socket whose
// identifier is bound to `identifier` (the value the requests carry, little-endian on the
// wire). Where that identifier cannot be bound (0, or taken by another ping socket), the
// kernel chooses one; replies are then given back with `identifier`, so their reader sees
// what a raw socket would show.
IcmpSocketResult OpenIcmpSocket(uint16_t identifier);

// The datagram kind alone, for tests of it.
IcmpSocketResult OpenDatagramIcmpSocket(uint16_t identifier);
