// A length of time as a line says it: "45 s", "2 min 5 s", "12 min". Writes into a buffer
// without allocating, so that a signal handler may use it.
#pragma once

#include <cstddef>
#include <string>

// Writes the words for `seconds` (below 0 as 0) into `out`, NUL-ended and cut to `size`; gives
// their length. Async-signal-safe.
size_t WriteDurationWords(long long seconds, char* out, size_t size);

// The same as a string.
std::string DurationWords(long long seconds);
