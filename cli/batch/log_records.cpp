/*
 * Walks the text of a results log line by line and hands each record to a callback as a map from
 * column name to field. The first line that is neither skipped nor blank gives the column names,
 * and the walk ends at the first line that does not fit them or that the callback refuses.
 */
#include "cli/batch/log_records.h"

#include <vector>

#include "cli/batch/batch_file.h"

// A missing column gives one shared empty string, so a lookup adds nothing to the map and the
// reference stays valid.
const std::string& LogRecord::operator[](const std::string& column) const {
    static const std::string kNone;
    const auto it = m_fields.find(column);
    return it == m_fields.end() ? kNone : it->second;
}

std::optional<std::string> ForEachLogRecord(std::string_view text,
                                            const std::function<bool(const LogRecord&)>& take) {
    std::vector<std::string> header;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            break;  // cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // Skipped lines are counted too, so that the number in the message is the line's place in
        // the file.
        if (++lineNumber == 1 || line.empty() || line[0] == '#')
            continue;  // the record of the rows (checked when the log was opened)
        auto fields = SplitCsvLine(line);
        const std::string notALine =
            "line " + std::to_string(lineNumber) +
            " of the results log is not a line of its columns; mend it, or give a new file";
        if (!fields)
            return notALine;
        if (header.empty()) {
            header = std::move(*fields);
            continue;
        }
        if (fields->size() != header.size())
            return notALine;
        std::map<std::string, std::string> byName;
        for (size_t i = 0; i < header.size(); ++i)
            byName[header[i]] = std::move((*fields)[i]);
        if (!take(LogRecord(std::move(byName))))
            return notALine;
    }
    return std::nullopt;
}
