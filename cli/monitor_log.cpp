#include "cli/monitor_log.h"

#include <unistd.h>

#include <cstdio>
#include <map>

#include "cli/ports/prefixed_stream.h"
#include "monitor/monitor_config.h"

namespace {

bool g_pingLog = false;

FILE* Nowhere() {
    static FILE* const nowhere = std::fopen("/dev/null", "we");
    return nowhere ? nowhere : stderr;
}

// One stream per label for the process's life: a run in a test's process asks again.
FILE* Labelled(const std::string& label) {
    static std::map<std::string, FILE*>* const streams = new std::map<std::string, FILE*>;
    FILE*& stream = (*streams)[label];
    if (!stream)
        stream = OpenPrefixedStream(STDERR_FILENO, "tarnvex-mini-cli: " + label);
    return stream ? stream : stderr;
}

void Point(const std::string& label) {
    MonitorConfig& config = MonitorConfiguration();
    config.err = Labelled(label);
    config.out = g_pingLog ? config.err : Nowhere();
}

}  // namespace

void DirectMonitorLog(bool pingLog) {
    g_pingLog = pingLog;
    Point("");
}

void LabelMonitorLog(const std::string& port) {
    Point("[" + port + "] ");
}
