// The bytes one side of a TCP connection put on the wire, read back from a pcap capture of an
// Ethernet link (what tcpdump -w writes): every segment's payload in sequence order, each
// retransmitted byte once.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace pcap {

namespace detail {

inline uint32_t Read32(const std::string& b, size_t at, bool swap) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return swap ? __builtin_bswap32(v) : v;
}

inline uint16_t Net16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) << 8 |
                                 static_cast<unsigned char>(b[at + 1]));
}

inline uint32_t Net32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(Net16(b, at)) << 16 | Net16(b, at + 2);
}

}  // namespace detail

// What `from` (dotted IPv4) sent to port `toPort` on the first connection of the capture;
// nothing, with *error set, when the file is no capture this can read.
inline std::optional<std::string> SentBy(const std::string& path, const std::string& from,
                                         uint16_t toPort, std::string* error) {
    using namespace detail;
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 24) {
        *error = "no pcap header in " + path;
        return std::nullopt;
    }
    const uint32_t magic = Read32(b, 0, false);
    const bool swap = magic == 0xd4c3b2a1 || magic == 0x4d3cb2a1;
    if (!swap && magic != 0xa1b2c3d4 && magic != 0xa1b23c4d) {
        *error = "not a pcap file: " + path;
        return std::nullopt;
    }
    if (Read32(b, 20, swap) != 1) {
        *error = "not an Ethernet capture: " + path;
        return std::nullopt;
    }
    in_addr source{};
    inet_pton(AF_INET, from.c_str(), &source);
    const uint32_t wanted = ntohl(source.s_addr);

    std::map<uint32_t, std::string> segments;  // by offset from the first sequence number
    std::optional<uint32_t> start;
    uint16_t sourcePort = 0;
    for (size_t at = 24; at + 16 <= b.size();) {
        const uint32_t captured = Read32(b, at + 8, swap);
        const size_t frame = at + 16;
        at = frame + captured;
        if (at > b.size() || captured < 14 + 20 || Net16(b, frame + 12) != 0x0800)
            continue;  // cut short, or not IPv4
        const size_t ip = frame + 14;
        const size_t ipHeader = (static_cast<unsigned char>(b[ip]) & 0x0F) * 4u;
        const size_t ipLength = Net16(b, ip + 2);
        if (static_cast<unsigned char>(b[ip + 9]) != 6 || Net32(b, ip + 12) != wanted)
            continue;  // not TCP from that side
        const size_t tcp = ip + ipHeader;
        if (tcp + 20 > at || Net16(b, tcp + 2) != toPort)
            continue;
        const uint16_t port = Net16(b, tcp);
        const uint32_t seq = Net32(b, tcp + 4);
        const bool syn = b[tcp + 13] & 0x02;
        if (syn) {
            if (start)
                break;  // a second connection: only the first one is read
            start = seq + 1;
            sourcePort = port;
            continue;
        }
        if (!start || port != sourcePort)
            continue;
        const size_t data = tcp + (static_cast<unsigned char>(b[tcp + 12]) >> 4) * 4u;
        const size_t end = ip + ipLength;
        if (data < end && end <= at)
            segments.emplace(seq - *start, b.substr(data, end - data));
    }
    if (!start) {
        *error = "no connection from " + from + " to port " + std::to_string(toPort);
        return std::nullopt;
    }
    std::string stream;
    for (const auto& [offset, payload] : segments) {
        if (offset + payload.size() <= stream.size())
            continue;  // retransmitted
        stream += payload.substr(stream.size() > offset ? stream.size() - offset : 0);
    }
    return stream;
}

}  // namespace pcap
