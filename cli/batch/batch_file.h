// The batch file: a header row, then one row per device (a mode and the mode's values; with
// named columns also the one device it is for and a label). Pure: the text in, the rows or
// every problem of the file out.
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
    std::string mac{};    // the only device it is for, as aa:bb:cc:dd:ee:ff; empty: any device
    std::string label{};  // the operator's own name for the row, as written
};

// What is wrong with one line. It names the line and the field, never a field's text: a row
// holds a password, and a row read wrongly may hold it anywhere.
struct BatchProblem {
    int line = 0;
    int column = 0;  // the field, from 1; 0 for the line as a whole
    InputField field = InputField::None;
    std::string what;  // English
    int message = 0;   // the page's string-table message, when a page's check refused it
};

struct BatchPlan {
    std::vector<BatchRow> rows;
    std::vector<CheckedJob> jobs;  // jobs[i] is rows[i] checked; complete only without problems
    std::vector<BatchProblem> problems;  // every one of the file, in line order
    bool holdsPasswords = false;         // some row is a PPPoE account
};

// The names a header row may give its columns, the results log's own.
inline constexpr const char* kBatchColumns[] = {"mode", "user",    "password", "ip",
                                                "mask", "gateway", "mac",      "label"};

// The header row is the first line that is neither blank nor a comment (first non-blank
// character '#'). Either it names its columns, each one of kBatchColumns once (any case,
// blanks around them ignored, in any order, "mode" among them), or it is "mode" followed by
// anything but those names, and the rows are positional: dhcp; pppoe,USER,PASSWORD;
// static,ADDRESS,MASK,GATEWAY. The mode in any case, blanks around it ignored; an empty mask
// gets the class default; empty fields at the end of a row (a spreadsheet's) ignored. A row
// with a MAC (any case, ':' or '-') is for that device alone, and no two rows name one MAC.
// Every row is checked with the pages' rules.
BatchPlan PlanBatch(std::string_view text);

// The rows as written hold the passwords too; once checked, the jobs are what is sent.
void WipeWrittenPasswords(BatchPlan& plan);
