// What a telnet client put on the wire, taken apart: the data it sent and its telnet commands
// (negotiation, and sub-negotiations whole), each as it went out.
#pragma once

#include <string>

struct TelnetWire {
    std::string data;      // IAC IAC as one 0xFF
    std::string commands;  // in order, their bytes as sent
};

inline TelnetWire SplitTelnetWire(const std::string& wire) {
    auto at = [&wire](size_t i) {
        return i < wire.size() ? static_cast<unsigned char>(wire[i]) : 0;
    };
    TelnetWire out;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (at(i) != 0xFF) {
            out.data += wire[i];
        } else if (at(i + 1) == 0xFF) {
            out.data += wire[i++];
        } else if (at(i + 1) == 250) {  // SB ... IAC SE, an IAC inside doubled
            size_t end = i + 2;
            while (end + 1 < wire.size() && !(at(end) == 0xFF && at(end + 1) == 240))
                end += at(end) == 0xFF ? 2 : 1;
            out.commands += wire.substr(i, end + 2 - i);
            i = end + 1;
        } else {
            out.commands += wire.substr(i, 3);
            i += 2;
        }
    }
    return out;
}
