#include "cli/batch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // A doubled quote is tested before a closing one: in "a""b" the pair in the middle
            // adds one quote and the extra ++i skips its second half.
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

// The reverse of the quoting in SplitCsvLine: a"b becomes "a""b".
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

std::optional<std::vector<BatchRow>> ParseBatchRows(std::string_view text, std::string* error) {
    std::vector<BatchRow> rows;
    int lineNumber = 0;
    bool header = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        if (header) {  // the first line that holds anything names the columns
            header = false;
            continue;
        }
        auto fields = SplitCsvLine(line);
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        if (!fields)
            return fail("a quote is not closed");
        const std::string& mode = (*fields)[0];
        BatchRow row;
        row.line = lineNumber;
        row.input.mode = mode;
        const size_t n = fields->size();
        // Trailing empty columns are what spreadsheets write for short rows.
        size_t used = n;
        while (used > 1 && (*fields)[used - 1].empty())
            --used;
        if (mode == "dhcp") {
            if (used != 1)
                return fail("dhcp takes no values");
        } else if (mode == "pppoe") {
            if (used > 3)
                return fail("pppoe takes USER,PASSWORD");
            row.input.user = n > 1 ? (*fields)[1] : "";
            row.input.password = n > 2 ? (*fields)[2] : "";
        } else if (mode == "static") {
            if (used > 4 || n < 4)
                return fail("static takes ADDRESS,MASK,GATEWAY");
            row.input.address = (*fields)[1];
            row.input.mask = (*fields)[2];
            row.input.gateway = (*fields)[3];
        } else {
            return fail("unknown mode \"" + mode + "\" (dhcp, pppoe or static)");
        }
        rows.push_back(row);
    }
    return rows;
}

std::string ResultLine(const ResultRecord& r) {
    return CsvField(r.time) + ',' + CsvField(r.mac) + ',' + CsvField(r.address) + ',' +
           CsvField(r.mode) + ',' + CsvField(r.user) + ',' + CsvField(r.result);
}

bool ResultsLog::Open(const std::string& path, std::string* error) {
    if (path.empty())
        return true;
    m_fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        *error = "cannot open the results log " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(m_fd, &st) == 0 && st.st_size == 0) {
        const std::string header = std::string(kResultsHeader) + "\n";
        if (write(m_fd, header.data(), header.size()) < 0) {
            *error = "cannot write the results log " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void ResultsLog::Append(const ResultRecord& record) {
    if (m_fd < 0)
        return;
    // One write per line: an interrupted run leaves whole lines only.
    const std::string line = ResultLine(record) + "\n";
    if (write(m_fd, line.data(), line.size()) >= 0)
        fdatasync(m_fd);
}

ResultsLog::~ResultsLog() {
    if (m_fd >= 0)
        close(m_fd);
}

std::string LocalTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}
