// The static address page's rules: values in, verdicts out. An IPv4 value is a 32-bit number
// with the leftmost field in the top byte; a blank field counts as 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/input_verdict.h"

// The contents of one address control: blank only when all four fields are blank.
struct Ipv4Input {
    bool blank = true;
    uint32_t value = 0;
};

// Tests, in order, the first that fails deciding:
//   address blank 124 (address); mask blank, 0 or not a contiguous mask 125 (mask);
//   gateway blank 126 (gateway); host part of the address all zero 128 (mask);
//   address and gateway in different networks 151 (gateway).
std::optional<InputVerdict> CheckStaticInput(Ipv4Input address, Ipv4Input mask, Ipv4Input gateway);

// True for the 32 masks 255.255.255.255 down to 128.0.0.0.
bool IsContiguousMask(uint32_t mask);

// The mask of the address's class: A 255.0.0.0, B 255.255.0.0, C 255.255.255.0; none for a
// first field of 0 or 224 and above.
std::optional<uint32_t> ClassDefaultMask(int firstField);

struct FirstFieldFix {
    int field;    // the value the first field is set to
    int message;  // the string-table message shown after it
    bool operator==(const FirstFieldFix&) const = default;
};

// The address's first field: 224 to 255 become 223 (127), 127 becomes 1 (149), 0 becomes 1
// (150); 1 to 126 and 128 to 223 stand.
std::optional<FirstFieldFix> FixAddressFirstField(int firstField);

// The mask's or gateway's first field: 0 becomes 1 (150); anything else stands.
std::optional<FirstFieldFix> FixNonZeroFirstField(int firstField);

uint32_t Ipv4Value(int f0, int f1, int f2, int f3);
int Ipv4Field(uint32_t value, int index);  // index 0 is the leftmost field

// "%d.%d.%d.%d" of the four fields.
std::string FormatIpv4(uint32_t value);

// The four numbers of a dotted address as a user copies one: four groups of one to three
// decimal digits joined by single dots, with white space around the whole allowed. The
// numbers are as written (up to 999); nothing when the text is no such address.
std::optional<std::array<int, 4>> ParseDottedFields(std::string_view text);

// What a paste into an address control may hold: a dotted address as above, or one with a
// network prefix as a user copies it from a configuration ("192.168.1.10/24", a prefix of
// 0 to 32). Nothing for any other text.
struct PastedAddress {
    std::array<int, 4> fields{};
    std::optional<int> prefix;
    bool operator==(const PastedAddress&) const = default;
};
std::optional<PastedAddress> ParsePastedAddress(std::string_view text);

// The mask of a network prefix that leaves host bits and network bits both: 1 to 31.
std::optional<uint32_t> PrefixMask(int prefix);
