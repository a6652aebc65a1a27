/*
 * Checks a static address setup and converts between 32-bit values, field numbers and text.
 * CheckStaticInput judges the three controls together, while the first-field functions propose a
 * correction for one field. Pasted text goes through ParsePastedAddress, which hands the dotted
 * part to ParseDottedFields and reads the prefix itself; PrefixMask turns such a prefix into a
 * mask. All functions depend on their arguments alone.
 */
#include "input/static_rules.h"

#include <cstdio>

#include "base/string_table.h"

bool IsContiguousMask(uint32_t mask) {
    // Stopping at 31 avoids a shift by the full width, which is undefined, and means that 0 never
    // matches.
    for (unsigned k = 0; k < 32; ++k) {
        if (mask == (0xFFFFFFFFu << k))
            return true;
    }
    return false;
}

std::optional<InputVerdict> CheckStaticInput(Ipv4Input address, Ipv4Input mask, Ipv4Input gateway) {
    using Field = InputVerdict::Field;
    if (address.blank)
        return InputVerdict{string_id::kBadAddress, Field::Address};
    if (mask.blank || mask.value == 0 || !IsContiguousMask(mask.value))
        return InputVerdict{string_id::kBadMask, Field::Mask};
    if (gateway.blank)
        return InputVerdict{string_id::kBadGateway, Field::Gateway};
    if ((address.value & mask.value) == address.value)
        return InputVerdict{string_id::kHostPartZero, Field::Mask};
    if ((address.value & mask.value) != (gateway.value & mask.value))
        return InputVerdict{string_id::kDifferentNetworks, Field::Gateway};
    return std::nullopt;
}

std::optional<uint32_t> ClassDefaultMask(int firstField) {
    if (firstField >= 1 && firstField <= 127)
        return 0xFF000000u;
    if (firstField >= 128 && firstField <= 191)
        return 0xFFFF0000u;
    if (firstField >= 192 && firstField <= 223)
        return 0xFFFFFF00u;
    return std::nullopt;
}

std::optional<FirstFieldFix> FixAddressFirstField(int firstField) {
    if (firstField >= 224)
        return FirstFieldFix{223, string_id::kFirstFieldTo223};
    if (firstField == 127)
        return FirstFieldFix{1, string_id::kLoopbackAddress};
    if (firstField == 0)
        return FirstFieldFix{1, string_id::kFirstFieldFrom1};
    return std::nullopt;
}

std::optional<FirstFieldFix> FixNonZeroFirstField(int firstField) {
    if (firstField == 0)
        return FirstFieldFix{1, string_id::kFirstFieldFrom1};
    return std::nullopt;
}

uint32_t Ipv4Value(int f0, int f1, int f2, int f3) {
    // Keeps a large number from spilling into the neighbouring field; 300 becomes 44.
    auto byte = [](int f) { return static_cast<uint32_t>(f) & 0xFFu; };
    return byte(f0) << 24 | byte(f1) << 16 | byte(f2) << 8 | byte(f3);
}

int Ipv4Field(uint32_t value, int index) {
    // The index must be 0 to 3, giving shifts of 24 down to 0.
    return static_cast<int>((value >> (8 * (3 - index))) & 0xFFu);
}

std::string FormatIpv4(uint32_t value) {
    // Holds the longest result, 15 characters, and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", Ipv4Field(value, 0), Ipv4Field(value, 1),
                  Ipv4Field(value, 2), Ipv4Field(value, 3));
    return text;
}

std::optional<std::array<int, 4>> ParseDottedFields(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::array<int, 4> fields{};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        int digits = 0;
        int value = 0;
        // A fourth digit is left unread and then fails the test for a dot or for the end of the
        // text.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        fields[static_cast<size_t>(i)] = value;
    }
    if (pos != text.size())
        return std::nullopt;
    return fields;
}

std::optional<PastedAddress> ParsePastedAddress(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        if (auto fields = ParseDottedFields(text))
            return PastedAddress{*fields, std::nullopt};
        return std::nullopt;
    }
    // White space may stand around the whole, not around the slash.
    const std::string_view address = text.substr(0, slash);
    if (address.empty() || address.back() == ' ' || address.back() == '\t')
        return std::nullopt;
    auto fields = ParseDottedFields(address);
    if (!fields)
        return std::nullopt;
    // Only the end is trimmed, so "/ 8" keeps its space and fails the digit test.
    std::string_view prefix = text.substr(slash + 1);
    while (!prefix.empty() &&
           std::string_view(" \t\r\n").find(prefix.back()) != std::string_view::npos)
        prefix.remove_suffix(1);
    if (prefix.empty() || prefix.size() > 2)
        return std::nullopt;
    int value = 0;
    for (char c : prefix) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // 0 and 32 are accepted here, though PrefixMask gives no mask for either.
    if (value > 32)
        return std::nullopt;
    return PastedAddress{*fields, value};
}

std::optional<uint32_t> PrefixMask(int prefix) {
    if (prefix < 1 || prefix > 31)
        return std::nullopt;
    // For 24 the shift is 8, giving 0xFFFFFF00; the range test above keeps it between 1 and 31.
    return 0xFFFFFFFFu << (32 - prefix);
}
