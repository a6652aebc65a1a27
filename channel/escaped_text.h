// Bytes as the body of a double-quoted string that shows every one of them: printable ASCII as
// it is, \r \n \t \0 \\ \" for those, \xHH for every other byte. Header-only, so that the
// fake IAD's scenarios and transcripts write bytes the same way without the program's library.
#pragma once

#include <string>
#include <string_view>

inline std::string EscapedText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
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
            case '\0':
                out += "\\0";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out.push_back(ch);
                } else {
                    out += "\\x";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                }
        }
    }
    return out;
}
