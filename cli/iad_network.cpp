/*
 * Judges from the interfaces' addresses and the route table whether an address is within reach,
 * and words the advice when it is not. NetworkHere gathers both into a NetworkView,
 * ReachesIadNetwork tests a target against it, and IadNetworkAdvice builds the sentence on that.
 * Addresses are kept in host byte order throughout and converted only where they enter or leave.
 */
#include "cli/iad_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/route.h>
#include <netinet/in.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

int PrefixLength(uint32_t mask) {
    return std::popcount(mask);
}

// The ends are handled apart because shifting a 32-bit value by 32 is undefined. For 24, (1 << 8)
// - 1 is 0xFF, inverted to 0xFFFFFF00.
uint32_t MaskOf(int length) {
    return length <= 0 ? 0 : length >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - length)) - 1);
}

bool Holds(const Ipv4Prefix& network, uint32_t address) {
    const uint32_t mask = MaskOf(network.length);
    return (network.address & mask) == (address & mask);
}

// A field of the route table: the kernel prints each address as the 32-bit word in memory,
// that is in network byte order read as a number of this machine's.
uint32_t TableAddress(const std::string& hex) {
    // On a little-endian machine "0064A8C0" reads as 0x0064A8C0, and ntohl makes it 0xC0A86400,
    // which is 192.168.100.0.
    return ntohl(static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
}

std::string Dotted(uint32_t address) {
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

std::vector<Ipv4Prefix> RoutesOfTable(std::string_view procNetRoute) {
    // "Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT", a header first.
    std::vector<Ipv4Prefix> routes;
    std::istringstream table{std::string(procNetRoute)};
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
        if (!(in >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask))
            continue;
        const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        if (!(bits & RTF_UP) || (bits & RTF_REJECT))
            continue;
        routes.push_back({TableAddress(destination), PrefixLength(TableAddress(mask))});
    }
    return routes;
}

bool ReachesIadNetwork(uint32_t target, const NetworkView& view) {
    for (const Ipv4Prefix& own : view.addresses) {
        // The /24 counts even when the interface's own mask is narrower; the second test covers
        // wider ones.
        if (Holds({own.address, 24}, target) || Holds(own, target))
            return true;
    }
    for (const Ipv4Prefix& route : view.routes) {
        // A default route has length 0 and would hold every address, so any computer with a
        // gateway would pass.
        if (route.length > 0 && Holds(route, target))
            return true;
    }
    return false;
}

std::optional<std::string> IadNetworkAdvice(const std::string& address, const NetworkView& view) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return std::nullopt;
    const uint32_t target = ntohl(parsed.s_addr);
    if (ReachesIadNetwork(target, view))
        return std::nullopt;
    const uint32_t network = target & MaskOf(24);
    // The IAD's own address is the first of its network; the next one is the usual choice.
    const uint32_t suggested = network + ((target & 0xFF) == 2 ? 3 : 2);
    return "this computer has no address on " + Dotted(network) +
           "/24, the IAD's network: give the port cabled to the IAD an address such as " +
           Dotted(suggested) + "/24";
}

NetworkView NetworkHere() {
    NetworkView view;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* a = list; a; a = a->ifa_next) {
            // An interface may have no address at all, so the pointer is tested before the family
            // is read.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask)
                continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            const auto* mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask);
            view.addresses.push_back(
                {ntohl(address->sin_addr.s_addr), PrefixLength(ntohl(mask->sin_addr.s_addr))});
        }
        freeifaddrs(list);
    }
    // If the table cannot be read the text stays empty, and the view rests on the addresses alone.
    std::ifstream table("/proc/self/net/route");
    std::stringstream text;
    text << table.rdbuf();
    view.routes = RoutesOfTable(text.str());
    return view;
}
