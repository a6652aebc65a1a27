#include "cli/cli_messages.h"

#include <map>

std::string EnglishMessage(int id) {
    static const std::map<int, std::string> kEnglish{
        {103, "The socket library could not be started."},
        {120, "Enter the PPPoE user name."},
        {121, "Enter the PPPoE password."},
        {122, "The user name is too long: at most 65 bytes."},
        {123, "The password is too long: at most 31 bytes."},
        {124, "Enter a valid IP address."},
        {125, "Enter a valid subnet mask."},
        {126, "Enter a valid gateway address."},
        {127, "The first field must lie between 1 and 223."},
        {128, "This address and mask leave the host part of the address all zero."},
        {133, "The connection to the IAD failed; please try again."},
        {134, "The IAD is managed by someone else now; end the other session and try again."},
        {135, "No IAD found; check the cable and try again."},
        {140, "The IAD is set up."},
        {149, "127 is the loopback network; give another value."},
        {150, "The first field must lie between 1 and 223."},
        {151, "The IP address and the gateway must be in the same network."},
        {152, "The user name holds characters that cannot be sent to the IAD."},
        {153, "The password holds characters that cannot be sent to the IAD."},
        {154, "The IAD refused the login; check the login name and password settings."},
    };
    auto it = kEnglish.find(id);
    return it == kEnglish.end() ? std::string() : it->second;
}
