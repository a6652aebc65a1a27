// Where the link monitor's lines go in the command line. Standard output is a script's (the
// result, or the JSON objects), so the monitor speaks on standard error, each of its lines
// after the program's name as the command line's own lines are (and after "[PORT]" in a
// device's process on a port); its ping log ("Pinging ...", "Reply from ...") only with -v.
// The lines themselves stay the monitor's, byte for byte; in the journal its own lines are
// warnings and its ping log is debug (journal_stream.h).
#pragma once

#include <string>

// Sets the monitor's streams; `pingLog`: the ping log is shown.
void DirectMonitorLog(bool pingLog);
// The same, each line labelled "[PORT] " after the program's name.
void LabelMonitorLog(const std::string& port);
