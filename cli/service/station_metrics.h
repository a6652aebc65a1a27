// What the station's dashboard reads, port by port: how many devices ended with each result
// word, whether a device's link is up, whether a device is in hand, when the last result
// came, and how long devices take. Pure state; prometheus_text.h renders it, metrics_file.h
// writes it, results_log_tally.h seeds its counters from the results log.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The result words every port shows from the start, at 0, so that a dashboard's query of one
// of them finds a series before its first such device.
inline constexpr std::array<std::string_view, 9> kResultWords{
    "configured", "said-no",       "no-reply", "hung-up",    "link-lost",
    "no-iad",     "refused-login", "busy",     "interrupted"};

// The upper bounds, in seconds, of the histogram of a device's time: a dialogue takes from a
// few seconds to a few minutes, and its waits end by 180 s; the rest goes to +Inf.
inline constexpr std::array<double, 11> kDeviceSecondsBuckets{5,  10,  20,  30,  45, 60,
                                                              90, 120, 180, 300, 600};

struct DeviceHistogram {
    std::array<long long, kDeviceSecondsBuckets.size()> atMost{};  // cumulative, by bound
    long long count = 0;
    double sum = 0;
    void Observe(double seconds);
};

struct PortMetrics {
    bool up = false;                           // a device's link (carrier) on the port
    bool busy = false;                         // a device is being configured
    std::map<std::string, long long> results;  // by result word
    std::optional<double> lastResultAt;        // seconds since the epoch
    DeviceHistogram deviceSeconds;
};

// A result word as the log writes it: a lower-case letter, then lower-case letters, digits
// and '-', at most 32 in all. Anything else is not counted, so a stray line cannot make a
// series of its own.
bool IsResultWord(std::string_view word);

class StationMetrics {
  public:
    // The station's ports, each with every kResultWords counter at 0.
    explicit StationMetrics(const std::vector<std::string>& ports = {});

    void SetUp(const std::string& port, bool up);
    void SetBusy(const std::string& port, bool busy);
    // A device ended on `port` with `result` at `at` (seconds since the epoch), after
    // `seconds` from found to its result. False (nothing counted) for no result word.
    bool CountResult(const std::string& port, const std::string& result, double at,
                     std::optional<double> seconds = std::nullopt);
    // Adds `count` earlier results (from the log) without a device time; `at`, when given, is
    // the latest of them.
    bool AddEarlier(const std::string& port, const std::string& result, long long count,
                    std::optional<double> at);

    // By port name, sorted; a port that only the log names is here too.
    const std::map<std::string, PortMetrics>& Ports() const { return m_ports; }
    // Every port's results of `word`, summed.
    long long Total(const std::string& word) const;

  private:
    PortMetrics& Port(const std::string& name);
    std::map<std::string, PortMetrics> m_ports;
};

// The station's line for `systemctl status`: each port's state (configuring, link up: a
// device not in hand yet or not gone yet, waiting) and the results so far, configured first,
// e.g. "usb0 configuring, usb1 waiting; 12 configured, 1 no-reply".
std::string StationStatusLine(const StationMetrics& metrics);
