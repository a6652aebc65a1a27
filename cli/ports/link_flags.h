// An interface's flags as the kernel's routing netlink gives them, all 32 bits: the carrier
// (IFF_LOWER_UP) is beyond the 16 that the SIOCGIFFLAGS ioctl carries.
#pragma once

#include <optional>
#include <string>

inline constexpr unsigned kLinkUp = 0x1;           // IFF_UP: set up by its administrator
inline constexpr unsigned kLinkLoopback = 0x8;     // IFF_LOOPBACK
inline constexpr unsigned kLinkCarrier = 0x10000;  // IFF_LOWER_UP: a cable with a device at its end

// The flags of the interface `name` in the network the calling thread is in now; nothing when
// it has no such interface (or the kernel could not be asked).
std::optional<unsigned> LinkFlags(const std::string& name);
