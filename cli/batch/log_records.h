// The records of a results log's text, one line at a time below its header: the first line
// (the record of its rows) and comment and blank lines skipped, a last line without its line
// end (a write cut short) left out. Pure.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// One record, its fields by the header's names (empty for a column the log lacks).
class LogRecord {
  public:
    explicit LogRecord(std::map<std::string, std::string> fields) : m_fields(std::move(fields)) {}
    const std::string& operator[](const std::string& column) const;

  private:
    std::map<std::string, std::string> m_fields;
};

// Hands `take` every record of `text`; `take` says whether the record is one it can use.
// Nothing when all were, else why not, naming the first line that is no record of the
// header's columns or that `take` refused.
std::optional<std::string> ForEachLogRecord(std::string_view text,
                                            const std::function<bool(const LogRecord&)>& take);
