#include "base/program_name.h"

#include <atomic>

namespace {

// Read by the link monitor's thread too; set once at start.
std::atomic<const char*> g_programName{"tarnvex-mini"};
std::atomic<const char*> g_warningPrefix{""};

}  // namespace

const char* ProgramName() {
    return g_programName.load();
}

void SetProgramName(const char* name) {
    g_programName = name;
}

const char* WarningLinePrefix() {
    return g_warningPrefix.load();
}

void SetWarningLinePrefix(const char* prefix) {
    g_warningPrefix = prefix;
}
