// Whether an interface carries the machine's way out: the default route of IPv4 or IPv6. A
// port moved into a namespace of its own takes that way with it, and a station reached over
// that interface (ssh) would be cut off. Pure: the kernel's route tables as text in.
#pragma once

#include <string>
#include <string_view>

// `ipv4` is /proc/net/route's text, `ipv6` /proc/net/ipv6_route's.
bool HoldsDefaultRoute(std::string_view ipv4, std::string_view ipv6, const std::string& iface);

// The same for the network the process is in now.
bool HoldsDefaultRouteHere(const std::string& iface);
