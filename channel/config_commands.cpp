/*
 * Builds command lines as text and tells where the password sits in one of them. PppoeCommand and
 * PppoePasswordSpan rest on the same constants and must keep to the same order of parts.
 */
#include "channel/config_commands.h"
#include "base/iad_constants.h"

namespace {

constexpr std::string_view kPppoeUser = "pppoe username ";
constexpr std::string_view kPppoePassword = " password ";

}  // namespace

std::string PppoeCommand(std::string_view user, std::string_view password) {
    std::string line;
    // One allocation: a growing string would leave copies of the password in freed memory.
    line.reserve(kPppoeUser.size() + user.size() + kPppoePassword.size() + password.size());
    line = kPppoeUser;
    line += user;
    line += kPppoePassword;
    line += password;
    return line;
}

SecretSpan PppoePasswordSpan(std::string_view user, std::string_view password) {
    // For the user "bob" and the password "pw" the offset is 15 + 3 + 10 = 28 and the length is 2.
    return {kPppoeUser.size() + user.size() + kPppoePassword.size(), password.size()};
}

std::string AddressModeCommand(std::string_view mode, std::string_view ip, std::string_view mask,
                               std::string_view gateway) {
    std::string line = "ipaddress ";
    // Only the static mode uses the three addresses; other modes ignore them.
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
