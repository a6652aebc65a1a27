/*
 * Adds the data as 16-bit words, an odd last byte counting as a low byte, and returns the folded
 * sum's complement.
 */
#include "monitor/icmp_checksum.h"

uint16_t IcmpChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8;
    if (length % 2 != 0)
        sum += data[length - 1];
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The first fold can itself carry: 0x1FFFF becomes 0x10000, then 1 in the low 16 bits.
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}
