// A stream whose every line starts with a prefix: the link monitor's ping log of a device on
// a port, in a terminal that the devices of every port share. The lines themselves stay the
// monitor's, byte for byte.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `chunk` with `prefix` before every line that starts in it; `atLineStart` says whether the
// last chunk ended a line, and is left saying whether this one did. Pure.
std::string PrefixLines(std::string_view chunk, const std::string& prefix, bool& atLineStart);

// A line-buffered stream that writes to `fd` with `prefix` before every line, each piece in
// one write(2); null when none could be made. It lives until the process ends.
FILE* OpenPrefixedStream(int fd, std::string prefix);
