/*
 * Builds echo requests, reads echo replies, and rebuilds the headers that a datagram ICMP socket
 * leaves out. The two view functions write around a message already lying in the caller's buffer
 * and put the request's identifier back, so that ReadEchoReply can parse the result like raw
 * socket input. The same little-endian helpers write and read the fields, so the identifier and
 * time stamp of a request compare directly with those of its reply.
 */
#include "monitor/echo_packet.h"

#include <cstdio>
#include <cstring>

#include "monitor/icmp_checksum.h"

namespace {

void PutLe16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t Le16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint32_t Le32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

constexpr uint8_t kEchoReplyType = 0;
constexpr uint8_t kEchoRequestType = 8;
constexpr size_t kFieldsEnd = 12;  // type, code, checksum, identifier, sequence, time stamp

}  // namespace

int FillEchoRequest(uint8_t* out, uint16_t identifier, uint16_t sequence, uint32_t tickCount) {
    // The zero fill also clears the checksum field, which must be 0 while the sum is taken; the
    // checksum is therefore written last.
    std::memset(out, 0, kEchoRequestSize);
    out[0] = kEchoRequestType;
    PutLe16(out + 4, identifier);
    PutLe16(out + 6, sequence);
    PutLe32(out + 8, tickCount);
    PutLe16(out + 2, IcmpChecksum(out, kEchoRequestSize));
    return kEchoRequestSize;
}

std::optional<EchoReply> ReadEchoReply(const uint8_t* datagram, size_t length, uint16_t identifier,
                                       uint32_t tickCount) {
    if (length < kIpv4HeaderSize)
        return std::nullopt;
    // A header length below five words is no IPv4 header.
    const size_t h = static_cast<size_t>(datagram[0] & 0x0F) * 4;
    // The low four bits can claim a header of up to 60 bytes, so the length is tested again for
    // that header plus the 12 bytes read behind it.
    if (h < kIpv4HeaderSize || length < h + kFieldsEnd)
        return std::nullopt;
    const uint8_t* icmp = datagram + h;
    if (icmp[0] != kEchoReplyType || Le16(icmp + 4) != identifier)
        return std::nullopt;
    // Unsigned subtraction survives a wrap of the tick count: stamp 0xFFFFFFF0 and count 0x10 give
    // 32 ms. A 60-byte datagram with a 20-byte header gives 32 data bytes.
    return EchoReply{static_cast<int>(length - h - 8), tickCount - Le32(icmp + 8), datagram[8],
                     Le16(icmp + 6)};
}

std::string ReplyLine(const char* sender, const EchoReply& reply) {
    char line[160];
    std::snprintf(line, sizeof line, "Reply from %s: bytes=%d time=%.0fms TTL=%d icmp_seq=%u\n",
                  sender, reply.bytes, static_cast<double>(reply.elapsedMs), reply.ttl,
                  static_cast<unsigned>(reply.sequence));
    return line;
}

namespace {

// A 20-byte IPv4 header of an ICMP datagram of `total` bytes.
void PutIpv4Header(uint8_t* at, size_t total, int ttl, uint32_t sourceNetOrder,
                   uint32_t destinationNetOrder) {
    std::memset(at, 0, kIpv4HeaderSize);
    at[0] = 0x45;  // version 4, five words
    // A total too large for the 16-bit field is written as 65535 instead of wrapping to a small
    // number.
    at[2] = static_cast<uint8_t>(total > 0xFFFF ? 0xFF : total >> 8);
    at[3] = static_cast<uint8_t>(total > 0xFFFF ? 0xFF : total);
    at[8] = static_cast<uint8_t>(ttl);
    at[9] = 1;  // ICMP
    // Both addresses are already in network order, so their bytes are copied unswapped.
    std::memcpy(at + 12, &sourceNetOrder, 4);
    std::memcpy(at + 16, &destinationNetOrder, 4);
}

void RestoreIdentifier(uint8_t* icmp, size_t length, uint16_t socketIdentifier,
                       uint16_t requestIdentifier) {
    // The identifier fills bytes 4 and 5, so a shorter message has none to restore; one that
    // differs from the socket's is left alone.
    if (length >= 6 && Le16(icmp + 4) == socketIdentifier)
        PutLe16(icmp + 4, requestIdentifier);
}

}  // namespace

size_t MakeRawView(uint8_t* datagram, size_t icmpLength, int ttl, uint32_t sourceNetOrder,
                   uint16_t socketIdentifier, uint16_t requestIdentifier) {
    const size_t total = kIpv4HeaderSize + icmpLength;
    // This touches only the first 20 bytes; the message behind them stays where the socket stored
    // it.
    PutIpv4Header(datagram, total, ttl, sourceNetOrder, 0);
    RestoreIdentifier(datagram + kIpv4HeaderSize, icmpLength, socketIdentifier, requestIdentifier);
    return total;
}

size_t MakeRawErrorView(uint8_t* datagram, size_t quotedLength, const IcmpErrorReport& error,
                        uint16_t socketIdentifier, uint16_t requestIdentifier) {
    const size_t total = kRawErrorPrefix + quotedLength;
    PutIpv4Header(datagram, total, error.ttl, error.senderNetOrder, 0);
    uint8_t* icmp = datagram + kIpv4HeaderSize;
    std::memset(icmp, 0, 8);
    icmp[0] = error.type;
    icmp[1] = error.code;
    // An info of 1400 becomes the bytes 00 00 05 78.
    for (int i = 0; i < 4; ++i)
        icmp[4 + i] = static_cast<uint8_t>(error.info >> (8 * (3 - i)));  // network order
    uint8_t* quoted = icmp + 8;
    PutIpv4Header(quoted, kIpv4HeaderSize + quotedLength, 0, 0, error.destinationNetOrder);
    RestoreIdentifier(quoted + kIpv4HeaderSize, quotedLength, socketIdentifier, requestIdentifier);
    // This comes last because the sum covers the quoted header and the restored identifier.
    PutLe16(icmp + 2, IcmpChecksum(icmp, total - kIpv4HeaderSize));
    return total;
}
