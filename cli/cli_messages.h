// The wizard's messages as the command line shows them: the string table's text, then an
// English line, since a terminal user may not read the interface's language.
#pragma once

#include <string>

#include "base/login_account.h"

// The English line of a string-table message; empty for a number it does not know.
std::string EnglishMessage(int id);

// The English line of message 154, the login refused: the login's user and where it came from
// (the factory login, the login settings file, --login-user), which is where to mend it.
std::string LoginRefusedEnglish(const LoginAccount& login);
