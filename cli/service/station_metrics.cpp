/*
 * Keeps the counters and states of each port and sums them up for the status line. Changes reach a
 * port through Port(), which creates it on first use with its known words at 0. Live results
 * (CountResult) and logged ones (AddEarlier) go through the same check and the same addition, so
 * both end in one set of counters.
 */
#include "cli/service/station_metrics.h"

#include <algorithm>

void DeviceHistogram::Observe(double seconds) {
    // The counts are cumulative: 50 s raises the bounds 60 to 600 and leaves 5 to 45 alone. A time
    // of 700 s raises none of them and shows only in `count` and `sum`.
    for (size_t i = 0; i < kDeviceSecondsBuckets.size(); ++i) {
        if (seconds <= kDeviceSecondsBuckets[i])
            ++atMost[i];
    }
    ++count;
    sum += seconds;
}

bool IsResultWord(std::string_view word) {
    if (word.empty() || word.size() > 32 || word[0] < 'a' || word[0] > 'z')
        return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

StationMetrics::StationMetrics(const std::vector<std::string>& ports) {
    for (const std::string& port : ports)
        Port(port);
}

PortMetrics& StationMetrics::Port(const std::string& name) {
    auto [it, made] = m_ports.try_emplace(name);
    // Only a new port is zeroed; doing it on each call would wipe the counts.
    if (made) {
        for (std::string_view word : kResultWords)
            it->second.results[std::string(word)] = 0;
    }
    return it->second;
}

void StationMetrics::SetUp(const std::string& port, bool up) {
    Port(port).up = up;
}

void StationMetrics::SetBusy(const std::string& port, bool busy) {
    Port(port).busy = busy;
}

bool StationMetrics::CountResult(const std::string& port, const std::string& result, double at,
                                 std::optional<double> seconds) {
    if (!AddEarlier(port, result, 1, at))
        return false;
    // A missing or negative time leaves the histogram alone, but the result stays counted.
    if (seconds && *seconds >= 0)
        Port(port).deviceSeconds.Observe(*seconds);
    return true;
}

bool StationMetrics::AddEarlier(const std::string& port, const std::string& result, long long count,
                                std::optional<double> at) {
    // Checked before Port() is called, so a refused result does not create a port either.
    if (!IsResultWord(result) || count < 0)
        return false;
    PortMetrics& p = Port(port);
    p.results[result] += count;
    if (at && (!p.lastResultAt || *at > *p.lastResultAt))
        p.lastResultAt = at;
    return true;
}

long long StationMetrics::Total(const std::string& word) const {
    long long total = 0;
    for (const auto& [name, port] : m_ports) {
        if (auto it = port.results.find(word); it != port.results.end())
            total += it->second;
    }
    return total;
}

std::string StationStatusLine(const StationMetrics& metrics) {
    std::string ports;
    std::map<std::string, long long> totals;
    for (const auto& [name, port] : metrics.Ports()) {
        for (const auto& [word, count] : port.results)
            totals[word] += count;
        // Busy is tested first, so a port with its link up and a device in hand reads
        // "configuring".
        ports += (ports.empty() ? "" : ", ") + name + " " +
                 (port.busy ? "configuring"
                  : port.up ? "link up"
                            : "waiting");
    }
    // The lookup creates the entry if no port has it, so the line shows "0 configured" even
    // without ports, while other words at 0 are left out.
    std::string results = std::to_string(totals["configured"]) + " configured";
    for (const auto& [word, count] : totals) {
        if (word != "configured" && count > 0)
            results += ", " + std::to_string(count) + " " + word;
    }
    return ports.empty() ? results : ports + "; " + results;
}
