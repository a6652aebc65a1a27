// The PPPoE page's input rule: the user name and the password as typed (UTF-8), measured in
// code page 936 bytes, which is how the IAD stores them.
#pragma once

#include <optional>
#include <string_view>

#include "input/input_verdict.h"

namespace pppoe {
inline constexpr int kUserMaxBytes = 65;
inline constexpr int kPasswordMaxBytes = 31;
}  // namespace pppoe

// Both texts are later written into an IAD command line, so a line break or any other
// control character in them would run commands of its own, and a character the code page
// cannot encode would reach the device as something else. Such text is refused.
// True when `utf8` is valid UTF-8 without C0 or C1 control characters or DEL, and every
// character of it has a code page 936 encoding.
bool IsSafeDeviceText(std::string_view utf8);

// Tests, in order, the first that fails deciding:
//   user name empty 120, longer than 65 bytes 122, unsafe 152 (the user name at fault);
//   password empty 121, longer than 31 bytes 123, unsafe 153 (the password at fault).
// Spaces count and are allowed anywhere.
std::optional<InputVerdict> CheckPppoeInput(std::string_view user, std::string_view password);
