#include "cli/monitor_log.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <utility>

#include "cli/journal_stream.h"
#include "cli/prefixed_stream.h"
#include "monitor/monitor_config.h"

namespace {

bool g_pingLog = false;

FILE* Nowhere() {
    static FILE* const nowhere = std::fopen("/dev/null", "we");
    return nowhere ? nowhere : stderr;
}

// One stream per label and priority for the process's life: a run in a test's process asks
// again.
FILE* Labelled(const std::string& label, JournalPriority priority) {
    static auto* const streams = new std::map<std::pair<std::string, JournalPriority>, FILE*>;
    FILE*& stream = (*streams)[{label, priority}];
    if (!stream)
        stream = OpenPrefixedStream(
            STDERR_FILENO, StderrPrefix(priority) + std::string("tarnvex-mini-cli: ") + label);
    return stream ? stream : stderr;
}

void Point(const std::string& label) {
    MonitorConfig& config = MonitorConfiguration();
    // Its own lines (a socket it could not set up) need a look; its ping log is a detail.
    config.err = Labelled(label, JournalPriority::Warning);
    config.out = !g_pingLog          ? Nowhere()
                 : JournalPrefixes() ? Labelled(label, JournalPriority::Debug)
                                     : config.err;
}

}  // namespace

void DirectMonitorLog(bool pingLog) {
    g_pingLog = pingLog;
    Point("");
}

void LabelMonitorLog(const std::string& port) {
    Point("[" + port + "] ");
}
