// Conversion between the UTF-8 texts of the user interface and the GBK (code page 936)
// byte strings that the IAD speaks and that every length rule measures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The GBK bytes of a UTF-8 text, or nothing when the text is not valid UTF-8 or holds a
// character that GBK cannot encode.
std::optional<std::string> Utf8ToGbk(std::string_view utf8);

// The UTF-8 text of GBK bytes; a byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// Length in GBK bytes of a UTF-8 text: ASCII counts 1, a Chinese character or full-width
// mark 2. A character GBK cannot encode counts 2 (it is drawn as a wide glyph), and a byte
// that is not valid UTF-8 counts 1, so every text has a length.
int GbkByteLength(std::string_view utf8);
