#include "cli/service/journal_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Steps that say something went wrong: the run, a port, the log or a device's dialogue.
constexpr std::array<std::string_view, 7> kErrorSteps{"refused",    "not-taken",   "resync-failed",
                                                      "log-failed", "port-failed", "monitor-socket",
                                                      "agreement"};
// Steps that need a look: a device that may be half-configured, a file others can read.
constexpr std::array<std::string_view, 3> kWarningSteps{"warning", "stopping-now", "interrupted"};

template <size_t N>
bool Holds(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A decimal number that fills all of `text`.
bool ReadNumber(std::string_view text, unsigned long long& value) {
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const unsigned long long next = value * 10 + static_cast<unsigned>(c - '0');
        if (next / 10 != value)
            return false;  // overflow
        value = next;
    }
    return true;
}

}  // namespace

std::string JournalPrefix(JournalPriority priority) {
    return "<" + std::to_string(static_cast<int>(priority)) + ">";
}

std::string JournalLine(JournalPriority priority, std::string_view line) {
    return JournalPrefix(priority) + std::string(line);
}

bool NamesJournalStream(const char* journalStream, dev_t device, ino_t inode) {
    if (!journalStream)
        return false;
    const std::string_view value(journalStream);
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return false;
    unsigned long long dev = 0;
    unsigned long long ino = 0;
    return ReadNumber(value.substr(0, colon), dev) && ReadNumber(value.substr(colon + 1), ino) &&
           dev == static_cast<unsigned long long>(device) &&
           ino == static_cast<unsigned long long>(inode);
}

bool IsJournalStream(int fd) {
    const char* value = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    return value && fstat(fd, &st) == 0 && NamesJournalStream(value, st.st_dev, st.st_ino);
}

JournalPriority StepPriority(std::string_view step, bool detail) {
    if (Holds(kErrorSteps, step))
        return JournalPriority::Error;
    if (Holds(kWarningSteps, step))
        return JournalPriority::Warning;
    return detail ? JournalPriority::Debug : JournalPriority::Info;
}

JournalPriority ResultPriority(std::string_view result) {
    if (result == "configured")
        return JournalPriority::Info;
    if (result == "interrupted")
        return JournalPriority::Warning;
    return JournalPriority::Error;
}
