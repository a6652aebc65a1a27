// The station's metrics file, DIR/tarnvex-mini-cli.prom, for node_exporter's textfile
// collector (or any reader of the folder). Each version is written whole to a temporary file
// in the same folder, under a name the collector does not read, and renamed over the file:
// a reader opens the old version or the new one, never part of one.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

inline constexpr const char* kMetricsFileName = "tarnvex-mini-cli.prom";
// The temporary file: hidden, and not ending in ".prom".
inline constexpr const char* kMetricsTemporaryName = ".tarnvex-mini-cli.prom.new";

// Puts `text` in place as DIR/tarnvex-mini-cli.prom (mode 0644, for the collector's user).
// The temporary file is made new each time (a name left by an earlier run, or put there by
// another user of the folder, is removed, never written through). False, with *error set,
// when the folder cannot take it; the file in place is then left as it was.
bool ReplaceMetricsFile(const std::string& dir, std::string_view text, std::string* error);

// When the file is written: at once after every result (Write), and in between every
// `every` (WriteIfDue), so that its time tells a dashboard that the station still runs.
class MetricsSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    explicit MetricsSchedule(std::chrono::milliseconds every = std::chrono::seconds(5))
        : m_every(every) {}
    // Whether a write is due at `now`.
    bool Due(Clock::time_point now) const { return !m_written || now >= m_last + m_every; }
    // Milliseconds until the next one is due (0: now), for poll(2).
    int MillisecondsUntilDue(Clock::time_point now) const;
    // A write was made at `now`.
    void Written(Clock::time_point now) {
        m_last = now;
        m_written = true;
    }

  private:
    std::chrono::milliseconds m_every;
    Clock::time_point m_last{};
    bool m_written = false;
};
