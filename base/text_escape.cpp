/*
 * Goes through the text one UTF-8 sequence at a time and decides for each whether it is copied or
 * written as an escape. SequenceLength does the validation, and EscapeControls acts on the length
 * it returns. EscapedTail cuts the text first and escapes afterwards, so a cut never falls inside
 * an escape.
 */
#include "base/text_escape.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The high half of the byte comes first: 0x1B gives 1 and 11, written as \x1b.
void AppendHex(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The length of the valid UTF-8 sequence at the start of `text`, 0 when there is none.
size_t SequenceLength(std::string_view text) {
    // Reading byte 0 needs a text that is not empty; the loop in EscapeControls guarantees that.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length;
    unsigned int value;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not text.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string EscapeControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const size_t length = SequenceLength(utf8.substr(i));
        if (length == 0) {
            // Only one byte is consumed, so a valid character right after a broken one is still
            // recognised.
            AppendHex(out, c);
            ++i;
        } else if (length == 1 && (c < 0x20 || c == 0x7F)) {
            switch (c) {
                case '\r':
                    out += "\\r";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    AppendHex(out, c);
            }
            ++i;
        } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            AppendHex(out, c);  // a C1 control, as its two bytes
            AppendHex(out, static_cast<unsigned char>(utf8[i + 1]));
            i += 2;
        } else {
            out.append(utf8, i, length);
            i += length;
        }
    }
    return out;
}

std::string EscapedTail(std::string_view utf8, size_t limit) {
    if (utf8.size() <= limit)
        return EscapeControls(utf8);
    // The limit counts bytes before escaping, so the result can be longer than it. With a limit of
    // 0 the start is the end of the text and only "..." comes back.
    size_t start = utf8.size() - limit;
    // A continuation byte belongs to the character before it.
    for (int back = 0; back < 3 && start < utf8.size() &&
                       (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80;
         ++back)
        ++start;
    return "..." + EscapeControls(utf8.substr(start));
}
