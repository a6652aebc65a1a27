#include "cli/batch/batch_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <variant>

#include "base/iad_constants.h"
#include "base/mac_address.h"
#include "base/secret_memory.h"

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

bool IsColumnName(const std::string& word) {
    return std::find(std::begin(kBatchColumns), std::end(kBatchColumns), word) !=
           std::end(kBatchColumns);
}

// The column that holds a field of the input.
const char* ColumnName(InputField field) {
    switch (field) {
        case InputField::Mode:
            return "mode";
        case InputField::User:
            return "user";
        case InputField::Password:
            return "password";
        case InputField::Address:
            return "ip";
        case InputField::Mask:
            return "mask";
        case InputField::Gateway:
            return "gateway";
        case InputField::None:
            break;
    }
    return "";
}

// The file's columns: by name, or by place after the mode (positional).
struct Columns {
    bool named = false;
    std::map<std::string, int> at;  // named: column name -> its place, from 0

    // The column of a refused value in its row, from 1; 0 when it has none.
    int ColumnOf(InputField field) const {
        if (named) {
            auto it = at.find(ColumnName(field));
            return it == at.end() ? 0 : it->second + 1;
        }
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
};

BatchProblem Problem(int line, int column, std::string what) {
    return BatchProblem{line, column, InputField::None, std::move(what), 0};
}

// The header's columns, or why they cannot be read. Nothing for a header that is no header
// at all (its first field is not a column name).
std::optional<std::variant<Columns, BatchProblem>> ReadHeader(
    int line, const std::vector<std::string>& fields) {
    std::vector<std::string> names;
    for (const std::string& field : fields)
        names.push_back(Keyword(field));
    while (names.size() > 1 && names.back().empty())
        names.pop_back();  // a spreadsheet's empty columns
    if (!IsColumnName(names[0]))
        return std::nullopt;
    const bool anyNamed = std::any_of(names.begin() + 1, names.end(), IsColumnName);
    Columns columns;
    if (!anyNamed && names[0] == "mode")
        return columns;  // "mode" then anything: the positional rows
    columns.named = true;
    for (size_t i = 0; i < names.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        if (!IsColumnName(names[i]))
            return Problem(line, column,
                           "is none of the column names mode, user, password, ip, mask, "
                           "gateway, mac and label");
        if (!columns.at.emplace(names[i], static_cast<int>(i)).second)
            return Problem(line, column, "names a column that an earlier field names already");
    }
    if (!columns.at.count("mode"))
        return Problem(line, 0, "the header names no column mode");
    return columns;
}

// One positional row's fields into its input; a problem when they do not fit the mode.
std::optional<BatchProblem> ReadPositionalRow(int line, const std::vector<std::string>& fields,
                                              JobInput& input) {
    input.mode = Keyword(fields[0]);
    const size_t n = fields.size();
    // Trailing empty columns are what spreadsheets write for short rows.
    size_t used = n;
    while (used > 1 && fields[used - 1].empty())
        --used;
    const auto extra = [&](size_t allowed, const char* shape) {
        return Problem(line, static_cast<int>(allowed) + 1,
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
            return Problem(line, 0,
                           "static takes ADDRESS,MASK,GATEWAY: the row has " + std::to_string(n) +
                               " fields, not 4");
        input.address = fields[1];
        input.mask = fields[2];
        input.gateway = fields[3];
    } else {
        return BatchProblem{line, 1, InputField::Mode, "is none of dhcp, pppoe and static", 0};
    }
    return std::nullopt;
}

// One row of named columns into `row`; a problem when it does not fit the header or its mode.
std::optional<BatchProblem> ReadNamedRow(int line, const std::vector<std::string>& fields,
                                         const Columns& columns, BatchRow& row) {
    const size_t count = columns.at.size();
    for (size_t i = count; i < fields.size(); ++i) {
        if (!fields[i].empty())
            return Problem(line, static_cast<int>(i) + 1,
                           "the header names " + std::to_string(count) +
                               " columns, and this field is not empty");
    }
    const auto field = [&](const char* name) -> const std::string* {
        auto it = columns.at.find(name);
        if (it == columns.at.end() || static_cast<size_t>(it->second) >= fields.size())
            return nullptr;
        return &fields[static_cast<size_t>(it->second)];
    };
    const auto text = [&](const char* name) {
        const std::string* value = field(name);
        return value ? *value : std::string();
    };
    const auto column = [&](const char* name) { return columns.at.at(name) + 1; };
    JobInput& input = row.input;
    input.mode = Keyword(text("mode"));
    if (!IsMode(input.mode))
        return BatchProblem{line, column("mode"), InputField::Mode,
                            "is none of dhcp, pppoe and static", 0};
    // The values another mode takes stay empty: a row that fills them means something else.
    static const std::map<std::string, std::vector<const char*>> kTakes{
        {conn_mode::kDhcp, {}},
        {conn_mode::kPppoe, {"user", "password"}},
        {conn_mode::kStatic, {"ip", "mask", "gateway"}}};
    const std::vector<const char*>& takes = kTakes.at(input.mode);
    for (const char* name : {"user", "password", "ip", "mask", "gateway"}) {
        const bool taken = std::any_of(takes.begin(), takes.end(),
                                       [&](const char* t) { return std::string_view(t) == name; });
        if (!taken && !text(name).empty())
            return Problem(line, column(name),
                           input.mode + " takes no " + name + ", and this field is not empty");
    }
    if (input.mode == conn_mode::kStatic) {
        for (const char* name : {"ip", "gateway"}) {
            if (!columns.at.count(name))
                return Problem(line, 0,
                               std::string("static takes ip, mask and gateway: the header has no "
                                           "column ") +
                                   name);
        }
    }
    input.user = text("user");
    input.password = text("password");
    input.address = text("ip");
    input.mask = text("mask");
    input.gateway = text("gateway");
    row.label = text("label");
    if (const std::string mac = text("mac"); !Keyword(mac).empty()) {
        const std::optional<std::string> normalised = NormalisedMac(mac);
        if (!normalised)
            return Problem(line, column("mac"),
                           "is not a MAC address: six pairs of hex digits, joined by : or -");
        row.mac = *normalised;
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

void WipeWrittenPasswords(BatchPlan& plan) {
    for (BatchRow& row : plan.rows)
        WipeSecret(row.input.password);
}

BatchPlan PlanBatch(std::string_view text) {
    BatchPlan plan;
    int lineNumber = 0;
    bool header = true;
    Columns columns;
    std::map<std::string, int> boundAt;  // MAC -> the line of its row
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
            auto read = ReadHeader(lineNumber, *fields);
            if (read && std::holds_alternative<Columns>(*read)) {
                columns = std::get<Columns>(*read);
                continue;
            }
            if (read) {
                // Columns that cannot be read leave every row unread: judged by other columns,
                // they would only give problems that are not theirs.
                plan.problems.push_back(std::get<BatchProblem>(*read));
                return plan;
            }
            const std::string word = Keyword((*fields)[0]);
            plan.problems.push_back(
                {lineNumber, 0, InputField::None,
                 IsMode(word) ? "the file has no header row: this is already a " + word +
                                    " row; put a row such as mode,value1,value2,value3 above it"
                              : std::string("the header row must begin with the column mode, "
                                            "as in mode,value1,value2,value3, or name its "
                                            "columns, as in mode,user,password,mac"),
                 0});
            if (!IsMode(word))
                continue;
        }
        BatchRow row;
        row.line = lineNumber;
        auto problem = columns.named ? ReadNamedRow(lineNumber, *fields, columns, row)
                                     : ReadPositionalRow(lineNumber, *fields, row.input);
        if (!problem && !row.mac.empty()) {
            if (auto [at, fresh] = boundAt.emplace(row.mac, lineNumber); !fresh)
                problem = Problem(lineNumber, columns.at.at("mac") + 1,
                                  "names the device that the row of line " +
                                      std::to_string(at->second) + " is bound to already");
        }
        if (problem) {
            plan.problems.push_back(*problem);
            continue;
        }
        plan.holdsPasswords = plan.holdsPasswords || row.input.mode == conn_mode::kPppoe;
        auto checked = CheckJobInput(row.input);
        if (auto* refusal = std::get_if<InputRefusal>(&checked)) {
            plan.problems.push_back({lineNumber, columns.ColumnOf(refusal->field), refusal->field,
                                     refusal->problem, refusal->message});
            continue;
        }
        plan.jobs.push_back(std::move(std::get<CheckedJob>(checked)));
        plan.rows.push_back(std::move(row));
    }
    return plan;
}
