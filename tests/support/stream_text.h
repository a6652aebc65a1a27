// Everything written to a stdio stream that a test reads back (a tmpfile), from its start.
#pragma once

#include <cstdio>
#include <string>

inline std::string StreamText(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, n);
    return text;
}
