#include "channel/telnet_names.h"

namespace {

// The options a device may name (RFC 856 ff.); others are shown by number.
std::string OptionName(int option) {
    switch (option) {
        case 0:
            return "BINARY";
        case 1:
            return "ECHO";
        case 3:
            return "SGA";
        case 5:
            return "STATUS";
        case 6:
            return "TIMING-MARK";
        case 24:
            return "TTYPE";
        case 31:
            return "NAWS";
        case 32:
            return "TSPEED";
        case 33:
            return "LFLOW";
        case 34:
            return "LINEMODE";
        case 35:
            return "XDISPLOC";
        case 36:
            return "OLD-ENVIRON";
        case 37:
            return "AUTHENTICATION";
        case 38:
            return "ENCRYPT";
        case 39:
            return "NEW-ENVIRON";
    }
    return std::to_string(option);
}

std::string VerbName(unsigned char verb) {
    static const char* const kNames[] = {"SE", "NOP", "DM", "BRK",  "IP",   "AO", "AYT",  "EC",
                                         "EL", "GA",  "SB", "WILL", "WONT", "DO", "DONT", "IAC"};
    // Verbs from SE (240) up to IAC (255) index the sixteen names, so 253 - 240 = 13 gives "DO";
    // an unsigned char cannot run past the table.
    if (verb >= telnet::kSe)
        return kNames[verb - telnet::kSe];
    return std::to_string(verb);
}

}  // namespace

std::string SpellTelnetCommand(const TelnetPiece& command) {
    std::string out = "<IAC " + VerbName(command.verb);
    if (command.option >= 0)
        out += " " + OptionName(command.option);
    if (command.verb == telnet::kSb) {
        static const char kHex[] = "0123456789abcdef";
        // The high four bits come first: 80 is 0x50 and is written " 50".
        for (unsigned char c : command.bytes) {
            out += ' ';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        if (command.bytes.size() >= TelnetFilter::kPayloadKept)
            out += " ...";
        out += " IAC SE";
    }
    return out + ">";
}

std::string SpellTelnetAnswers(std::string_view commands) {
    // The answers are telnet as any: the filter takes them apart as it would the device's.
    std::string bytes(commands), unused;
    std::vector<TelnetPiece> pieces;
    TelnetFilter().Filter(bytes.data(), bytes.size(), unused, &pieces);
    std::string out;
    for (const TelnetPiece& piece : pieces)
        if (piece.kind == TelnetPiece::Kind::Command)
            out += SpellTelnetCommand(piece);
    return out;
}
