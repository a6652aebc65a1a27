/*
 * Turns message numbers and a refused login into English lines for the terminal. EnglishMessage
 * asks the channel's outcome table first and falls back on a table of its own, so an outcome's
 * wording stays in one place. LoginRefusedEnglish builds its sentence from the login itself,
 * because the advice depends on where that login came from. Neither prints anything; both hand
 * back a string.
 */
#include "cli/cli_messages.h"

#include <map>

#include "base/codepage.h"
#include "base/string_table.h"
#include "channel/channel_outcome.h"

std::string EnglishMessage(int id) {
    // The channel's outcomes have theirs in the outcome table.
    if (std::string english = OutcomeMessageEnglish(id); !english.empty())
        return english;
    // The start-up's and the input rules' messages.
    static const std::map<int, std::string> kEnglish{
        {string_id::kSocketInitFailed, "The socket library could not be started."},
        {string_id::kNoPppoeUser, "Enter the PPPoE user name."},
        {string_id::kNoPppoePassword, "Enter the PPPoE password."},
        {string_id::kPppoeUserTooLong, "The user name is too long: at most 65 bytes."},
        {string_id::kPppoePasswordTooLong, "The password is too long: at most 31 bytes."},
        {string_id::kBadAddress, "Enter a valid IP address."},
        {string_id::kBadMask, "Enter a valid subnet mask."},
        {string_id::kBadGateway, "Enter a valid gateway address."},
        {string_id::kFirstFieldTo223, "The first field must lie between 1 and 223."},
        {string_id::kHostPartZero,
         "This address and mask leave the host part of the address all zero."},
        {string_id::kLoopbackAddress, "127 is the loopback network; give another value."},
        {string_id::kFirstFieldFrom1, "The first field must lie between 1 and 223."},
        {string_id::kDifferentNetworks,
         "The IP address and the gateway must be in the same network."},
        {string_id::kUnsafePppoeUser,
         "The user name holds characters that cannot be sent to the IAD."},
        {string_id::kUnsafePppoePassword,
         "The password holds characters that cannot be sent to the IAD."},
    };
    // An unknown number gives an empty string, so a caller can tell that there is no English line
    // to show.
    auto it = kEnglish.find(id);
    return it == kEnglish.end() ? std::string() : it->second;
}

std::string LoginRefusedEnglish(const LoginAccount& login) {
    // The login's user is held in GBK, so it is converted before it joins the UTF-8 text.
    const std::string as = "The IAD refused the login as \"" + GbkToUtf8(login.user) + "\"";
    switch (login.origin) {
        case LoginOrigin::Option:
            return as + " given with --login-user; check that name and its password.";
        case LoginOrigin::SettingsFile:
            return as + " from the login settings file " + login.settingsPath +
                   "; check the login name and password there, or give them with --login-user.";
        case LoginOrigin::Defaults:
            break;
    }
    // With the path login.ini the text runs "was read at login.ini); put the device's login
    // there"; with an empty path it runs "was read); put the device's login into one".
    const std::string where = login.settingsPath.empty() ? "" : " at " + login.settingsPath;
    return as + ", the factory login (no login settings file was read" + where +
           "); put the device's login" + (where.empty() ? " into one" : " there") +
           ", or give it with --login-user.";
}
