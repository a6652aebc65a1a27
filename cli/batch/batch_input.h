// A batch file as the command line reads it, for a batch and for an import into the line's
// queue alike: the file read whole (it holds passwords: the caller wipes it), and every
// problem of its rows said at once, in line order, by line and field.
#pragma once

#include <optional>
#include <string>

#include "cli/batch/batch_file.h"
#include "cli/progress.h"

// "line 3, field 2: the address has a field above 255: Enter a valid IP address."
std::string RefusalEnglish(const std::string& where, InputField field, const std::string& what,
                           int message, const std::string& value);

// The whole file; nothing, with *error set, when it cannot be read or is larger than a list
// of accounts would be. *warning: a file that others can read (it holds passwords).
std::optional<std::string> ReadBatchText(const std::string& path, std::string* error,
                                         std::string* warning);

// Says every problem of `plan` (the file `path`'s) as the refusals they are; false when it had
// any. The warning of a file others can read is said first when its rows hold passwords.
bool SayBatchProblems(const std::string& path, const BatchPlan& plan, const std::string& warning,
                      Progress& progress);
