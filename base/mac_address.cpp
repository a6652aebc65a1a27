#include "base/mac_address.h"

#include <cctype>

std::optional<std::string> NormalisedMac(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.size() != 17)
        return std::nullopt;
    const char separator = text[2];
    if (separator != ':' && separator != '-')
        return std::nullopt;
    std::string mac;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i % 3 == 2) {
            if (c != separator)
                return std::nullopt;
            mac += ':';
        } else if (std::isxdigit(c)) {
            mac += static_cast<char>(std::tolower(c));
        } else {
            return std::nullopt;
        }
    }
    return mac;
}
