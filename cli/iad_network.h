// Whether this computer is on the IAD's network at all. Every IAD answers at 192.168.100.1; a
// computer with no address in 192.168.100.0/24 and no route there (its port still on DHCP, or
// on the office network) finds no IAD whatever the cable, so the run says what to mend before
// its first attempt. Pure rules over the interfaces' addresses and the route table, and a
// reader of both for the network the process is in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An IPv4 address, or a route's destination, with its prefix length; host byte order.
struct Ipv4Prefix {
    uint32_t address = 0;
    int length = 0;
};

// What a network holds for the rule: its interfaces' addresses and its routes.
struct NetworkView {
    std::vector<Ipv4Prefix> addresses;
    std::vector<Ipv4Prefix> routes;
};

// The routes of /proc/net/route's text that lead somewhere (not the unreachable or prohibit
// ones). Pure.
std::vector<Ipv4Prefix> RoutesOfTable(std::string_view procNetRoute);

// Whether `target` is within reach of `view`: an address in its /24 or on a network that holds
// it, or a route other than the default one that leads to it. Pure.
bool ReachesIadNetwork(uint32_t target, const NetworkView& view);

// What to tell when `address` (dotted) is out of reach of `view`: "this computer has no address
// on 192.168.100.0/24, the IAD's network: give the port cabled to the IAD an address such as
// 192.168.100.2/24"; nothing while it is within reach. Pure.
std::optional<std::string> IadNetworkAdvice(const std::string& address, const NetworkView& view);

// The network the process is in: getifaddrs(3) and /proc/self/net/route.
NetworkView NetworkHere();
