// The wizard's messages as the command line shows them: the string table's text, then an
// English line, since a terminal user may not read the interface's language.
#pragma once

#include <string>

// The English line of a string-table message; empty for a number it does not know.
std::string EnglishMessage(int id);

// The string-table number whose text this is (the padding around it counts), or 0.
int MessageIdOfText(const std::string& text);
