// The Internet checksum over an ICMP message.
#pragma once

#include <cstddef>
#include <cstdint>

// RFC 1071 with byte pairs read low byte first, as this little-endian program does: the
// result belongs at the checksum offset low byte first. Zero bytes give 0xFFFF.
uint16_t IcmpChecksum(const uint8_t* data, size_t length);
