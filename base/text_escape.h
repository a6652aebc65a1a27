// Text from outside (arguments, files, the environment, the device) on its way to a terminal or a
// log: no byte of it may act on the terminal, so every control character is shown as an escape.
// Pure: no terminal, no locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `utf8` with every control character escaped: CR, LF and tab as \r, \n and \t, the other C0
// characters, DEL and the C1 characters (U+0080 to U+009F, which some terminals obey as
// ESC sequences) as \xHH, and every byte that is not part of valid UTF-8 as \xHH. Everything
// else, backslashes included, stays as it is.
std::string EscapeControls(std::string_view utf8);

// The last `limit` bytes of `utf8` (moved forward to a character boundary), escaped, with
// "..." in front when something was left out: a long text shown as its end, which is where
// a prompt or a device's message stands.
std::string EscapedTail(std::string_view utf8, size_t limit);
