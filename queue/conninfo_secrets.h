// The passwords a connection's words may hold, so that no message about the connection
// repeats them. libpq quotes parts of a connection string it cannot parse (a URI whole), and
// those parts may be a password. Pure: text in, text out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every text that may be a password in `conninfo`, as written and as libpq decodes it: the
// value of a `password` word (key=value), and a URI's password in its user part or in its
// `password` parameter. Found by reading the text itself, so a string libpq refuses gives them
// too.
std::vector<std::string> ConninfoPasswords(std::string_view conninfo);

// `message` with every occurrence of each of `secrets` (the empty one aside) as "***".
std::string WithoutSecrets(std::string message, const std::vector<std::string>& secrets);
