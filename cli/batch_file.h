// The batch's two files: the rows to configure (mode, then the mode's values, after a header
// row) and the results log that grows by one line per device.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/job_input.h"

// The fields of one CSV record: commas separate, double quotes enclose a field that holds
// commas or quotes ("" is one quote). Nothing when a quote is left open.
std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line);
// One field as CSV writes it: quoted when it holds a comma, a quote or a line end.
std::string CsvField(std::string_view field);

struct BatchRow {
    int line = 0;  // in the file, from 1
    JobInput input;
};

// Rows of the file's text after its header; blank lines are skipped. On a malformed row
// nothing, and *error says which line and why. Columns: dhcp; pppoe,USER,PASSWORD;
// static,ADDRESS,MASK,GATEWAY (an empty MASK gets the class default).
std::optional<std::vector<BatchRow>> ParseBatchRows(std::string_view text, std::string* error);

struct ResultRecord {
    std::string time;  // local time, ISO 8601
    std::string mac;
    std::string address;
    std::string mode;
    std::string user;
    std::string result;
};

inline constexpr const char* kResultsHeader = "time,mac,address,mode,user,result";
std::string ResultLine(const ResultRecord& record);

// The log is appended to and flushed line by line, so a stopped run loses nothing.
class ResultsLog {
  public:
    // Opens `path` for appending (nothing to do for an empty path); writes the header into an
    // empty file. False, with *error set, when it cannot be opened.
    bool Open(const std::string& path, std::string* error);
    void Append(const ResultRecord& record);
    ~ResultsLog();

  private:
    int m_fd = -1;
};

// Now, as "2024-05-01T14:03:22+0200".
std::string LocalTimeStamp();
