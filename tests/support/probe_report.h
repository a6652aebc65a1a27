// The one report format of the test probes: a report is a line "@KEY=VALUE", written whole so
// that a thread writing its own log to the same stream never splits it. Everything else a
// probe prints is its log.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// A report as it stands: "KEY=VALUE", or a bare KEY for a flag.
inline void ProbeReportLine(const std::string& report, FILE* to = stdout) {
    std::fputs(("@" + report + "\n").c_str(), to);
    std::fflush(to);
}

inline void ProbeReport(const std::string& key, const std::string& value, FILE* to = stdout) {
    ProbeReportLine(key + "=" + value, to);
}

struct ProbeOutput {
    std::vector<std::string> reports;  // "KEY=VALUE", in order, without the '@'
    std::string log;                   // every other line

    // Every value reported under `key`, in order.
    std::vector<std::string> Values(const std::string& key) const {
        std::vector<std::string> out;
        for (const auto& r : reports)
            if (r.compare(0, key.size() + 1, key + "=") == 0)
                out.push_back(r.substr(key.size() + 1));
        return out;
    }
    // The first value under `key`, or "(no KEY)".
    std::string Value(const std::string& key) const {
        const std::vector<std::string> all = Values(key);
        return all.empty() ? "(no " + key + ")" : all.front();
    }
    bool Has(const std::string& report) const {
        return std::find(reports.begin(), reports.end(), report) != reports.end();
    }
};

inline ProbeOutput ParseProbeOutput(const std::string& text) {
    ProbeOutput out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] == '@')
            out.reports.push_back(line.substr(1));
        else
            out.log += line + "\n";
        at = end + 1;
    }
    return out;
}
