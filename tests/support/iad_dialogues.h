// The IAD's side of the dialogues most tests need, in the fake IAD's scenario form, and the
// exact bytes the program sends in them.
#pragma once

#include <string>

// Up to the logged-in prompt, with the factory login.
inline const std::string kLoginDialogue = R"(
send "\r\nLogin name:"
expect "root\r\n"
send "password:"
expect "pelko\r\n"
send "\r\nIAD>"
)";

// From the logged-in prompt into configuration mode, each prompt with the command's echo.
inline const std::string kConfigModeDialogue = R"(
expect "enable\r\n"
send "enable\r\nIAD#"
expect "configure terminal\r\n"
send "configure terminal\r\nIAD(config)#"
expect "undo alarm output all\r\n"
send "undo alarm output all\r\nIAD(config)#"
)";

inline const std::string kLoginBytes = "root\r\npelko\r\n";
inline const std::string kConfigModeBytes =
    "enable\r\nconfigure terminal\r\nundo alarm output all\r\n";
