// The text of the login settings file and what it gives. The file is read as raw text, not
// as an INI file: a password may hold any printable character (";", ",", quotes, "\"), and
// every value is taken exactly as written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/login_account.h"

// The largest file that is read at all.
inline constexpr size_t kLoginSettingsMaxBytes = 64 * 1024;

// Reads `text`, the content of the file named `shownPath`:
//  - lines end at LF, or at CR LF; a UTF-8 byte order mark at the start is skipped;
//  - a line that is blank or whose first non-blank character is ';' or '#' is a comment;
//  - "[name]" starts a section; only [login] is read, any other is ignored with a warning;
//  - "key=value": the key is the text before the first '=' without blanks around it; the
//    value is everything after that '=' up to the end of the line, exactly as written;
//    [login] knows user and password, any other key is ignored with a warning; the last of
//    a key given twice counts;
//  - any other line is ignored with a warning.
// A value is refused (the default stays, with a warning) when it is not UTF-8 text that GBK
// can hold, or holds a control character; a user name also when it holds one of the texts
// the login takes for the device's prompts (">", "name:", "password:", "login:",
// "Password:"): the device echoes
// the name, and the login would stop there. One line appended to `warnings` per warning; no value
// is ever written there.
LoginAccount ParseLoginSettings(std::string_view text, const std::string& shownPath,
                                std::string& warnings);

// The device's bytes (GBK) for a login value given by the user, by the file's rule: nothing,
// with the reason in `why`, when it is not UTF-8 text that GBK can hold, holds a control
// character, or is a user name holding a text of the device's prompts.
std::optional<std::string> LoginValueBytes(std::string_view value, bool isUser, const char*& why);
