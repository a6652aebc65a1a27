#include "channel/config_commands.h"
#include "app/iad_constants.h"

std::string PppoeCommand(std::string_view user, std::string_view password) {
    std::string line;
    // One allocation: a growing string would leave copies of the password in freed memory.
    line.reserve(sizeof "pppoe username " + user.size() + sizeof " password " + password.size());
    line = "pppoe username ";
    line += user;
    line += " password ";
    line += password;
    return line;
}

std::string AddressModeCommand(std::string_view mode, std::string_view ip, std::string_view mask,
                               std::string_view gateway) {
    std::string line = "ipaddress ";
    if (mode == conn_mode::kStatic) {
        line += "static ";
        line += ip;
        line += ' ';
        line += mask;
        line += ' ';
        line += gateway;
    } else {
        line += mode;
    }
    return line;
}
