// The texts of the IAD's command line that the channel sends and looks for.
#pragma once

#include <string_view>

namespace marker {
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kNamePrompt = "name:";
inline constexpr std::string_view kPasswordPrompt = "password:";
// A Linux login's prompts, "HOSTNAME login: " and "Password: ": prompts only where they end
// the text received so far, since a banner line may hold the same words ("Last login: ...").
inline constexpr std::string_view kLinuxNamePrompt = "login:";
inline constexpr std::string_view kLinuxPasswordPrompt = "Password:";
inline constexpr std::string_view kAlreadyLoggedIn = "logined!";
inline constexpr std::string_view kTooManyUsers = "too many!";
inline constexpr std::string_view kUserPrompt = ">";
inline constexpr std::string_view kPrivilegedPrompt = "#";
// This text ends in kPrivilegedPrompt, as kTerminalPrompt does, so a plain search for "#" also
// succeeds on "(config)#" and "TERMINAL#". Code that must tell these states apart has to test the
// longer texts first.
inline constexpr std::string_view kConfigPrompt = "(config)#";
inline constexpr std::string_view kConfirmPrompt = "[Y|N]:";
inline constexpr std::string_view kNetworkChanged = "Network status changed,please wait...";
// The spelling is part of the text that is looked for; changing a letter makes it a different
// marker.
inline constexpr std::string_view kRestarting = "system will be resarted";
inline constexpr std::string_view kTerminalPrompt = "TERMINAL#";
inline constexpr std::string_view kConsoleExit = "console exit";
}  // namespace marker

namespace command {
inline constexpr std::string_view kEnable = "enable";
inline constexpr std::string_view kConfigureTerminal = "configure terminal";
inline constexpr std::string_view kAlarmOutputOff = "undo alarm output all";
inline constexpr std::string_view kYes = "y";
inline constexpr std::string_view kExit = "exit";
// Equals kExit followed by kLineEnd, so a change to either has to be repeated here.
inline constexpr std::string_view kExitLine = "exit\r\n";
}  // namespace command
