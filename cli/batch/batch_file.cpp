#include "cli/batch/batch_file.h"

#include <algorithm>
#include <cctype>

#include "base/iad_constants.h"

namespace {

constexpr std::string_view kBlanks = " \t";

std::string Keyword(std::string_view field) {
    const size_t first = field.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return "";
    field = field.substr(first, field.find_last_not_of(kBlanks) - first + 1);
    std::string word(field);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

bool IsMode(const std::string& word) {
    return word == conn_mode::kDhcp || word == conn_mode::kPppoe || word == conn_mode::kStatic;
}

// The column of a refused value in its row.
int ColumnOf(InputField field) {
    switch (field) {
        case InputField::Mode:
            return 1;
        case InputField::User:
        case InputField::Address:
            return 2;
        case InputField::Password:
        case InputField::Mask:
            return 3;
        case InputField::Gateway:
            return 4;
        case InputField::None:
            break;
    }
    return 0;
}

// One row's fields into its input; a problem when they do not fit the mode.
std::optional<BatchProblem> ReadRow(int line, const std::vector<std::string>& fields,
                                    JobInput& input) {
    auto problem = [line](int column, std::string what) {
        return BatchProblem{line, column, InputField::None, std::move(what), 0};
    };
    input.mode = Keyword(fields[0]);
    const size_t n = fields.size();
    // Trailing empty columns are what spreadsheets write for short rows.
    size_t used = n;
    while (used > 1 && fields[used - 1].empty())
        --used;
    const auto extra = [&](size_t allowed, const char* shape) {
        return problem(static_cast<int>(allowed) + 1,
                       input.mode + " takes " + shape + ", and this field is not empty");
    };
    if (input.mode == conn_mode::kDhcp) {
        if (used != 1)
            return extra(1, "no values");
    } else if (input.mode == conn_mode::kPppoe) {
        if (used > 3)
            return extra(3, "USER,PASSWORD");
        input.user = n > 1 ? fields[1] : "";
        input.password = n > 2 ? fields[2] : "";
    } else if (input.mode == conn_mode::kStatic) {
        if (used > 4)
            return extra(4, "ADDRESS,MASK,GATEWAY");
        if (n < 4)
            return problem(0, "static takes ADDRESS,MASK,GATEWAY: the row has " +
                                  std::to_string(n) + " fields, not 4");
        input.address = fields[1];
        input.mask = fields[2];
        input.gateway = fields[3];
    } else {
        return BatchProblem{line, 1, InputField::Mode, "is none of dhcp, pppoe and static", 0};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

std::string CsvField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

BatchPlan PlanBatch(std::string_view text) {
    BatchPlan plan;
    int lineNumber = 0;
    bool header = true;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        auto fields = SplitCsvLine(line);
        if (!fields) {
            plan.problems.push_back({lineNumber, 0, InputField::None, "a quote is not closed", 0});
            header = false;
            continue;
        }
        if (header) {
            header = false;
            const std::string word = Keyword((*fields)[0]);
            if (word == "mode")
                continue;
            plan.problems.push_back(
                {lineNumber, 0, InputField::None,
                 IsMode(word) ? "the file has no header row: this is already a " + word +
                                    " row; put a row such as mode,value1,value2,value3 above it"
                              : std::string("the header row must begin with the column mode, "
                                            "as in mode,value1,value2,value3"),
                 0});
            if (!IsMode(word))
                continue;
        }
        BatchRow row;
        row.line = lineNumber;
        if (auto problem = ReadRow(lineNumber, *fields, row.input)) {
            plan.problems.push_back(*problem);
            continue;
        }
        plan.holdsPasswords = plan.holdsPasswords || row.input.mode == conn_mode::kPppoe;
        auto checked = CheckJobInput(row.input);
        if (auto* refusal = std::get_if<InputRefusal>(&checked)) {
            plan.problems.push_back({lineNumber, ColumnOf(refusal->field), refusal->field,
                                     refusal->problem, refusal->message});
            continue;
        }
        plan.jobs.push_back(std::move(std::get<CheckedJob>(checked)));
        plan.rows.push_back(std::move(row));
    }
    return plan;
}
