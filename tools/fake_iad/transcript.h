// The transcript file of the fake-iad program: for every connection a header line
//   connection INDEX ADDRESS:PORT peer-closed=yes|no
// followed by one line with everything received on it as a quoted, escaped string.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fake_iad/fake_iad.h"

namespace fakeiad {

std::string FormatTranscript(const std::vector<ConnectionLog>& logs);
std::optional<std::vector<ConnectionLog>> ParseTranscript(std::string_view text,
                                                          std::string* error);
std::optional<std::vector<ConnectionLog>> ParseTranscriptFile(const std::string& path,
                                                              std::string* error);
// Replaces the file as a whole (write aside, then rename), so a reader never sees half of it.
bool WriteTranscriptFile(const std::string& path, const std::vector<ConnectionLog>& logs,
                         std::string* error);

}  // namespace fakeiad
