/*
 * Turns the CSV lines of a results log into counts per port and result word, with the latest time
 * per port. TallyResultsLog and TallyResultsLogFile cut their input into lines and pass them in
 * order to one LogTallyReader, whose first line that is neither blank nor a comment fixes the
 * columns for the rest. Finish is asked after the last line, and the tally is handed out only if
 * it agrees. SeedInto then adds that tally to a StationMetrics.
 */
#include "cli/service/results_log_tally.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cli/batch/batch_file.h"

void LogTally::SeedInto(StationMetrics& metrics) const {
    for (const auto& [key, count] : results) {
        // Every word of a port brings the same time along; AddEarlier keeps the latest, so the
        // repeats change nothing, and a port without a readable time passes none.
        const auto at = lastResultAt.find(key.first);
        metrics.AddEarlier(key.first, key.second, count,
                           at == lastResultAt.end() ? std::nullopt : std::optional(at->second));
    }
}

LogTallyReader::LogTallyReader(std::string defaultPort) : m_defaultPort(std::move(defaultPort)) {}

void LogTallyReader::Feed(std::string_view line) {
    // In a log with CRLF line ends the '\r' would otherwise stay on the last column, and a
    // header's "result\r" would not match "result".
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#')
        return;
    // Set before the line is split, so that a first line that is no valid CSV also makes Finish
    // fail, while a log of blank and comment lines passes.
    m_anyLine = true;
    const std::optional<std::vector<std::string>> fields = SplitCsvLine(line);
    if (!m_header) {
        // Only the first line can be the header: a log whose first record names no result
        // column is no log of results, and nothing in it is counted.
        m_header = true;
        if (!fields)
            return;
        // Later lines need at least this many fields, which keeps m_result, m_port and m_time in
        // range when they index one.
        m_columns = fields->size();
        for (size_t i = 0; i < fields->size(); ++i) {
            const std::string& name = (*fields)[i];
            if (name == "result")
                m_result = i;
            else if (name == "port")
                m_port = i;
            else if (name == "time")
                m_time = i;
        }
        return;
    }
    if (!m_result)
        return;
    if (!fields || fields->size() < m_columns || !IsResultWord((*fields)[*m_result])) {
        ++m_tally.skipped;
        return;
    }
    // The default stands in only for a missing column; an empty port field is counted under the
    // empty name.
    const std::string& port = m_port ? (*fields)[*m_port] : m_defaultPort;
    ++m_tally.results[{port, (*fields)[*m_result]}];
    if (m_time) {
        // A line whose time cannot be read is still counted. A time replaces the kept one only if
        // it is later, so lines out of order never move it back.
        if (const std::optional<double> at = ParseLogTime((*fields)[*m_time])) {
            auto [it, made] = m_tally.lastResultAt.try_emplace(port, *at);
            if (!made && *at > it->second)
                it->second = *at;
        }
    }
}

bool LogTallyReader::Finish(std::string* error) const {
    if (m_anyLine && !m_result) {
        *error = "its first line names no result column";
        return false;
    }
    return true;
}

std::optional<LogTally> TallyResultsLog(std::string_view text, const std::string& defaultPort,
                                        std::string* error) {
    LogTallyReader reader(defaultPort);
    while (!text.empty()) {
        // Without a final line feed `end` is npos: substr then takes the whole rest and the loop
        // ends after it.
        const size_t end = text.find('\n');
        reader.Feed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    if (!reader.Finish(error))
        return std::nullopt;
    return reader.Tally();
}

std::optional<LogTally> TallyResultsLogFile(const std::string& path, const std::string& defaultPort,
                                            std::string* error) {
    FILE* in = std::fopen(path.c_str(), "re");
    if (!in) {
        if (errno == ENOENT)
            return LogTally{};
        *error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    LogTallyReader reader(defaultPort);
    char* line = nullptr;
    size_t capacity = 0;
    // getline returns -1 at the end of the file and on a read error alike, so ferror has to tell
    // them apart before fclose. It reuses and grows one buffer, which is freed once after the
    // loop.
    for (ssize_t n; (n = getline(&line, &capacity, in)) > 0;) {
        std::string_view text(line, static_cast<size_t>(n));
        if (text.back() == '\n')
            text.remove_suffix(1);
        reader.Feed(text);
    }
    const bool failed = std::ferror(in) != 0;
    std::free(line);
    std::fclose(in);
    if (failed) {
        *error = path + ": it could not be read to its end";
        return std::nullopt;
    }
    if (!reader.Finish(error)) {
        *error = path + ": " + *error;
        return std::nullopt;
    }
    return reader.Tally();
}

std::optional<double> ParseLogTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS then +HHMM or -HHMM, nothing else.
    if (text.size() != 24)
        return std::nullopt;
    const auto digits = [&](size_t at, size_t n, int& value) {
        value = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second, offsetHours, offsetMinutes;
    if (!digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
        !digits(8, 2, day) || text[10] != 'T' || !digits(11, 2, hour) || text[13] != ':' ||
        !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second) ||
        (text[19] != '+' && text[19] != '-') || !digits(20, 2, offsetHours) ||
        !digits(22, 2, offsetMinutes))
        return std::nullopt;
    // Second 60 is let through for a leap second; timegm carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        offsetMinutes > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The fields are read as if they were UTC, then the offset is taken off: 14:03:22+0200 has the
    // offset 7200 and becomes 12:03:22 UTC, and with -0200 it would become 16:03:22. timegm,
    // unlike mktime, ignores the machine's own time zone.
    const long offset = (offsetHours * 3600L + offsetMinutes * 60L) * (text[19] == '-' ? -1 : 1);
    return static_cast<double>(timegm(&tm) - offset);
}
