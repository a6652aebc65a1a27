// Where the PPPoE password comes from: never the command line, which every local user can
// read in the process list.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The first line of `text` without its line end (LF or CR LF).
std::string FirstLine(const std::string& text);

// The first line of the file; nothing (and *error set) when it cannot be read.
std::optional<std::string> PasswordFromFile(const std::string& path, std::string* error);
// One line from `in`; nothing at once at end of input.
std::optional<std::string> PasswordFromStream(FILE* in, std::string* error);
// Asks on the controlling terminal with echo off; nothing when there is no terminal.
std::optional<std::string> PasswordFromTerminal(const char* prompt, std::string* error);
