// The bytes of the link monitor's echo request and the reading of an echo reply. Identifier,
// sequence number and time stamp travel little-endian: only this program reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr int kEchoRequestSize = 40;
inline constexpr int kEchoDataBytes = 32;  // bytes 8 to 39: time stamp and zero fill
inline constexpr int kIpv4HeaderSize = 20;

// Writes the whole request (type 8, code 0, the three fields, zero fill, checksum) into
// `out`, which holds kEchoRequestSize bytes. Gives kEchoRequestSize.
int FillEchoRequest(uint8_t* out, uint16_t identifier, uint16_t sequence, uint32_t tickCount);

struct EchoReply {
    int bytes;           // datagram length less the IPv4 header and the 8-byte ICMP header
    uint32_t elapsedMs;  // tick count now less the echoed time stamp, wrapping
    int ttl;
    uint16_t sequence;
};

// Reads a datagram as a raw socket delivers it (IPv4 header, then the ICMP message). Gives
// the reply's values when it is an echo reply carrying `identifier`; nothing for any other
// datagram, including one too short to hold its header and the fields read from it. Reads no
// byte at or beyond `length`.
std::optional<EchoReply> ReadEchoReply(const uint8_t* datagram, size_t length, uint16_t identifier,
                                       uint32_t tickCount);

// "Reply from ..." as the log prints it, newline included.
std::string ReplyLine(const char* sender, const EchoReply& reply);

// Puts a 20-byte IPv4 header in front of an ICMP message that a datagram ICMP socket
// delivered at datagram + kIpv4HeaderSize, so that the reply reads as on a raw socket. Where
// the kernel wrote its own identifier (`socketIdentifier`, wire order as a little-endian
// value), the request's identifier is put back. Gives the whole length.
size_t MakeRawView(uint8_t* datagram, size_t icmpLength, int ttl, uint32_t sourceNetOrder,
                   uint16_t socketIdentifier, uint16_t requestIdentifier);

// What the kernel tells of an ICMP error that answered one of a datagram socket's requests.
struct IcmpErrorReport {
    uint8_t type;  // 3 (destination unreachable), 11 (time exceeded)...
    uint8_t code;
    uint32_t info;                 // the error's second word, such as the next-hop MTU
    int ttl;                       // of the error's IPv4 header; 0 when not told
    uint32_t senderNetOrder;       // who sent the error
    uint32_t destinationNetOrder;  // where the reported request was going
};

// The bytes in front of the reported request's ICMP message in an error's raw view: the
// error's IPv4 header, its ICMP header and the reported request's IPv4 header.
inline constexpr size_t kRawErrorPrefix = kIpv4HeaderSize + 8 + kIpv4HeaderSize;

// Lays out an ICMP error as a raw socket delivers it, around the first `quotedLength` bytes of
// the reported request's ICMP message, which the caller has put at datagram + kRawErrorPrefix.
// The kernel's identifier in the quoted request is put back as in MakeRawView. Gives the
// whole length.
size_t MakeRawErrorView(uint8_t* datagram, size_t quotedLength, const IcmpErrorReport& error,
                        uint16_t socketIdentifier, uint16_t requestIdentifier);
