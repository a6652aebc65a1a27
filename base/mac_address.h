// A device's MAC address in the one form the batch file and the queue keep and compare: six
// pairs of lower case hex digits joined by ':'. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "AA-BB-CC-DD-EE-FF", "aa:bb:cc:dd:ee:ff" (any case, one separator throughout, blanks around
// it ignored) as "aa:bb:cc:dd:ee:ff"; nothing for anything else.
std::optional<std::string> NormalisedMac(std::string_view text);
