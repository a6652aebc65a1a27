// What a results log already holds, for the counters of a station that starts again: how many
// lines of each result word each port has, and when each port's last one came. The columns
// are found by the names of the log's header row (time,row,mac,...,result and, for a station,
// port; any later column is read past), so a log of more columns reads the same; comment and
// blank lines are skipped. The result word is taken as the log writes it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/service/station_metrics.h"

struct LogTally {
    // (port, result word) -> lines.
    std::map<std::pair<std::string, std::string>, long long> results;
    std::map<std::string, double> lastResultAt;  // port -> seconds since the epoch
    long long skipped = 0;  // lines that are no record of the header's columns or no result word

    // Adds what the log held to `metrics`' counters.
    void SeedInto(StationMetrics& metrics) const;
};

// Reads a log's lines one at a time.
class LogTallyReader {
  public:
    // Lines of a log without a port column count under `defaultPort`.
    explicit LogTallyReader(std::string defaultPort = {});
    // One line, without its line end.
    void Feed(std::string_view line);
    // False, with *error set, when the log had no header row with a result column (an empty
    // log is fine: nothing in it).
    bool Finish(std::string* error) const;
    const LogTally& Tally() const { return m_tally; }

  private:
    std::string m_defaultPort;
    bool m_header = false;
    bool m_anyLine = false;
    size_t m_columns = 0;
    std::optional<size_t> m_result, m_port, m_time;
    LogTally m_tally;
};

// The tally of a log's whole text. Pure.
std::optional<LogTally> TallyResultsLog(std::string_view text, const std::string& defaultPort,
                                        std::string* error);
// The tally of the log at `path`; a log that does not exist yet holds nothing.
std::optional<LogTally> TallyResultsLogFile(const std::string& path, const std::string& defaultPort,
                                            std::string* error);

// The log's time, "2024-05-01T14:03:22+0200", in seconds since the epoch. Pure.
std::optional<double> ParseLogTime(std::string_view text);
