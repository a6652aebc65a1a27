// Where a password comes from (the PPPoE account's, or the IAD's own login): never the
// command line, which every local user can read in the process list.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

// The first line of `text` without its line end (LF or CR LF).
std::string FirstLine(const std::string& text);

// The first line of the file; nothing (and *error set) when it cannot be read, by the rule of
// base/small_file.h. A file that other users may read gives a *warning as well (the password
// is read all the same). Every buffer that held the file's text is wiped.
std::optional<std::string> PasswordFromFile(const std::string& path, std::string* error,
                                            std::string* warning);
// One line from `in`; nothing at once at end of input.
std::optional<std::string> PasswordFromStream(FILE* in, std::string* error);
// Asks on the controlling terminal with echo off; nothing when there is no terminal.
std::optional<std::string> PasswordFromTerminal(const char* prompt, std::string* error);

// The warning for a regular file of `mode` that others than its owner may read; empty when
// only the owner may.
std::string ReadableByOthersWarning(mode_t mode, const std::string& path, const char* what);
