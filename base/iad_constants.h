// Where the wizard finds the IAD, and the keywords of its WAN modes: each written once here.
#pragma once

// The IAD's LAN addresses: its command line is looked for at the first, then the second; the
// link monitor probes the first.
inline constexpr const char* kIadFirstAddress = "192.168.100.1";
inline constexpr const char* kIadSecondAddress = "1.1.1.1";

// g_connMode's values, as the mode page stores them and the address-mode command carries them.
namespace conn_mode {
inline constexpr const char* kPppoe = "pppoe";
inline constexpr const char* kDhcp = "dhcp";
inline constexpr const char* kStatic = "static";
}  // namespace conn_mode
