// The configuration command lines of a WAN configuration (base/wan_config.h).
#pragma once

#include <string>
#include <string_view>

#include "channel/channel_observer.h"

// "pppoe username <user> password <password>"
std::string PppoeCommand(std::string_view user, std::string_view password);
// Where PppoeCommand puts the password.
SecretSpan PppoePasswordSpan(std::string_view user, std::string_view password);

// "ipaddress static <ip> <mask> <gateway>" for the mode "static", otherwise "ipaddress <mode>".
std::string AddressModeCommand(std::string_view mode, std::string_view ip, std::string_view mask,
                               std::string_view gateway);
