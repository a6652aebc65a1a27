// The one way the programs read a small file a user hands them (the login settings, a
// password file, a batch file): whole, and only a regular file (a link to one is followed) of
// at most a given size. It is never waited for: a FIFO or a device is refused before it is
// opened, and a name swapped in between is caught on what was opened.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

struct SmallFile {
    std::optional<std::string> content;  // the whole file; nothing when it was not read
    bool missing = false;                // nothing of that name
    bool tooLarge = false;               // larger than allowed
    // Why it was not read: "not a regular file", "larger than 64 KiB", or the system's reason.
    std::string why;
    mode_t mode = 0;  // of the file read, for a caller that judges who may read it
};

// Reads `path`. A file that holds a secret is wiped from memory wherever the read failed; the
// caller wipes the content it got.
SmallFile ReadSmallFile(const std::string& path, size_t maxBytes);

// "64 KiB", "4 MiB", "100 bytes": a size as the reasons above say it.
std::string SizeWords(size_t bytes);
