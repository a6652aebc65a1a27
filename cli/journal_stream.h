// Standard error as the journal takes it. A service whose standard error is connected to the
// journal gets JOURNAL_STREAM="DEVICE:INODE" (both decimal), naming that stream; the variable
// is inherited by whatever the service starts, so it counts only while the descriptor is
// still that file. A line that then begins "<N>" is logged with priority N and without the
// prefix (sd-daemon(3)), so `journalctl -p err` shows only what went wrong. Every line the
// command line writes to standard error begins so then (StderrPrefix); standard output, the
// results and the JSON objects a script reads, never does.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// The syslog priorities the program's lines use: what went wrong, what needs a look (a device
// that may be half-configured), a stop, progress, the details of -v.
enum class JournalPriority { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// "<3>" for Error, and so on.
std::string JournalPrefix(JournalPriority priority);
// `line` with the prefix of `priority` before it.
std::string JournalLine(JournalPriority priority, std::string_view line);

// Whether `journalStream` (the variable's value; null when it is not set) names the file of
// `device` and `inode`. Pure.
bool NamesJournalStream(const char* journalStream, dev_t device, ino_t inode);
// Whether `fd` is the journal's stream now: $JOURNAL_STREAM against fstat(2) of `fd`.
bool IsJournalStream(int fd);

// Whether this process's lines on standard error carry their priority. Set once at the start,
// before any thread or child process (which inherit it); read by the signal handlers.
void UseJournalPrefixes(bool use);
bool JournalPrefixes();
// What begins a line of `priority` on standard error: its "<N>" while JournalPrefixes(), else
// nothing. A literal, so that a signal handler may write it.
const char* StderrPrefix(JournalPriority priority);
// `text` with StderrPrefix(priority) before each of its lines.
std::string StderrLines(JournalPriority priority, std::string_view text);

// The priority of one progress line of the command line, by its step word (the JSON output's
// "step") and whether it is one of the details that only -v shows: what went wrong as an
// error, what may have left a device half-configured or needs a look as a warning, a stop as a
// notice, the rest as info, details as debug. A "result" line takes ResultPriority of its result
// word instead.
JournalPriority StepPriority(std::string_view step, bool detail);
// The priority of a device's result, by the result word of the results log: configured is
// info, interrupted (the device may be half-configured) a warning, every other word an error.
JournalPriority ResultPriority(std::string_view result);
