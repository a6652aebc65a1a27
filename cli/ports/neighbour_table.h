// The MAC address of a device on the LAN, as the kernel's neighbour table knows it after the
// device has answered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// From the text of /proc/net/arp: the hardware address of a complete entry for `address`, in
// lower case; nothing when there is none.
std::optional<std::string> MacFromArpTable(std::string_view table, std::string_view address);

// Reads this network namespace's table.
std::optional<std::string> NeighbourMac(const std::string& address);
