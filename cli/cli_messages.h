// The wizard's messages as the command line shows them: the string table's text, then an
// English line, since a terminal user may not read the interface's language.
#pragma once

#include <string>

// The English line of a string-table message; empty for a number it does not know.
std::string EnglishMessage(int id);
