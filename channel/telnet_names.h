// Telnet commands spelled out for people: "<IAC DO TTYPE>", "<IAC SB NAWS 00 50 00 18 IAC SE>".
#pragma once

#include <string>
#include <string_view>

#include "channel/telnet_filter.h"

// One command as the filter took it out.
std::string SpellTelnetCommand(const TelnetPiece& command);
// A run of whole commands, such as the answers the channel sends.
std::string SpellTelnetAnswers(std::string_view commands);
