#include "cli/ports/neighbour_table.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

constexpr unsigned kCompleteFlag = 0x2;  // ATF_COM: the address has been resolved

}  // namespace

std::optional<std::string> MacFromArpTable(std::string_view table, std::string_view address) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, type, flags, mac;
        if (!(fields >> ip >> type >> flags >> mac) || ip != address)
            continue;
        unsigned value = 0;
        try {
            value = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
        } catch (...) {
            continue;
        }
        if (!(value & kCompleteFlag) || mac == "00:00:00:00:00:00")
            continue;
        std::transform(mac.begin(), mac.end(), mac.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return mac;
    }
    return std::nullopt;
}

std::optional<std::string> NeighbourMac(const std::string& address) {
    std::ifstream in("/proc/net/arp");
    std::stringstream text;
    text << in.rdbuf();
    return MacFromArpTable(text.str(), address);
}
