// The IAD's side of the dialogues most tests need, in the fake IAD's scenario form, and the
// exact bytes the program sends in them.
#pragma once

#include <string>

#include "base/login_account.h"

// The factory login, which kLoginDialogue expects.
inline LoginAccount FactoryLogin() {
    return {"root", "pelko"};
}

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

// The empty line that checks the command line before the configuration goes out.
inline const std::string kResyncDialogue = R"(
expect "\r\n"
send "\r\nIAD(config)#"
)";

// The confirmation taken: the change announced and the configuration prompt again.
inline const std::string kYesTakenDialogue = R"(
expect "y\r\n"
send "y\r\nNetwork status changed,please wait...\r\nIAD(config)#"
)";

// The three closing commands of a configuration, each answered with its prompt.
inline const std::string kLeaveDialogue = R"(
expect "\r\n\r\n\r\n"
send "\r\nIAD(config)#"
expect "exit\r\n"
send "exit\r\nIAD TERMINAL#"
expect "exit\r\n\r\n"
send "exit\r\nconsole exit"
)";

// Asked for the name again after the password: the login is not the device's.
inline const std::string kLoginRefusedDialogue =
    kLoginDialogue.substr(0, kLoginDialogue.rfind("send")) +
    "send \"\\r\\nLogin name:\"\nsilence 1s\n";

// A DHCP configuration whose confirmation the device hangs up at, before it says the change.
inline const std::string kDhcpHangUpAtYesDialogue =
    kLoginDialogue + kConfigModeDialogue + kResyncDialogue + R"(
expect "ipaddress dhcp\r\n"
send "ipaddress dhcp\r\n[Y|N]:"
expect "y\r\n"
close
)";

inline const std::string kLoginBytes = "root\r\npelko\r\n";
inline const std::string kConfigModeBytes =
    "enable\r\nconfigure terminal\r\nundo alarm output all\r\n";
// The empty line, "exit" and "exit\r\n", each as an exchange puts it on the wire.
inline const std::string kLeavingBytes = "\r\n\r\n\r\n\r\nexit\r\n\r\nexit\r\n\r\n";
