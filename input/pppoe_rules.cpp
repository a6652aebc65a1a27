/*
 * Judges the two typed texts and reports the first fault found, or nothing. CheckPppoeInput sends
 * the user name and then the password through the same CheckField steps; only the byte limit, the
 * message set and the field to blame differ. No state is kept between calls.
 */
#include "input/pppoe_rules.h"

#include "base/codepage.h"
#include "base/string_table.h"

namespace {

// C0 controls and DEL are single bytes in UTF-8; C1 controls (U+0080 to U+009F) are the
// two-byte sequences C2 80 to C2 9F.
bool HoldsControlCharacter(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20,
        // refusing all non-ASCII text.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // A C2 as the last byte has no successor to read; judging that cut-off sequence is left to
        // the conversion in IsSafeDeviceText.
        if (c == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// A field's messages for each way it is refused.
struct FieldMessages {
    int empty;
    int tooLong;
    int unsafe;
};

constexpr FieldMessages kUserMessages{string_id::kNoPppoeUser, string_id::kPppoeUserTooLong,
                                      string_id::kUnsafePppoeUser};
constexpr FieldMessages kPasswordMessages{
    string_id::kNoPppoePassword, string_id::kPppoePasswordTooLong, string_id::kUnsafePppoePassword};

std::optional<InputVerdict> CheckField(std::string_view text, int maxBytes,
                                       const FieldMessages& messages, InputVerdict::Field field) {
    if (text.empty())
        return InputVerdict{messages.empty, field};
    // The limit itself is allowed: 65 bytes pass for a user name, 66 do not.
    if (GbkByteLength(text) > maxBytes)
        return InputVerdict{messages.tooLong, field};
    if (!IsSafeDeviceText(text))
        return InputVerdict{messages.unsafe, field};
    return std::nullopt;
}

}  // namespace

bool IsSafeDeviceText(std::string_view utf8) {
    return !HoldsControlCharacter(utf8) && Utf8ToGbk(utf8).has_value();
}

std::optional<InputVerdict> CheckPppoeInput(std::string_view user, std::string_view password) {
    using Field = InputVerdict::Field;
    if (auto verdict = CheckField(user, pppoe::kUserMaxBytes, kUserMessages, Field::PppoeUser))
        return verdict;
    return CheckField(password, pppoe::kPasswordMaxBytes, kPasswordMessages, Field::PppoePassword);
}
