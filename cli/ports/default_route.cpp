/*
 * Looks for a default route of one interface in the text of the kernel's two route tables, split
 * into fields at white space. HoldsDefaultRouteHere feeds it the live tables from /proc.
 */
#include "cli/ports/default_route.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;)
        fields.push_back(f);
    return fields;
}

// A file that cannot be opened gives empty text, which holds no routes.
std::string Text(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool HoldsDefaultRoute(std::string_view ipv4, std::string_view ipv6, const std::string& iface) {
    // "Iface Destination Gateway Flags RefCnt Use Metric Mask ...": destination and mask 0.
    std::istringstream v4{std::string(ipv4)};
    std::string line;
    std::getline(v4, line);  // the header
    while (std::getline(v4, line)) {
        const auto f = Fields(line);
        if (f.size() >= 8 && f[0] == iface && f[1] == "00000000" && f[7] == "00000000")
            return true;
    }
    // "DEST DEST_LEN SRC SRC_LEN NEXT_HOP METRIC REFCNT USE FLAGS DEVICE": ::/0.
    std::istringstream v6{std::string(ipv6)};
    // This table has no header, so its first line is already a route.
    while (std::getline(v6, line)) {
        const auto f = Fields(line);
        if (f.size() >= 10 && f[9] == iface && f[1] == "00" && f[0] == std::string(32, '0'))
            return true;
    }
    return false;
}

bool HoldsDefaultRouteHere(const std::string& iface) {
    return HoldsDefaultRoute(Text("/proc/net/route"), Text("/proc/net/ipv6_route"), iface);
}
