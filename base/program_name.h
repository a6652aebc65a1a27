// The name that begins the lines a program prints ("tarnvex-mini: ...") and names its manual
// page. The core's own lines (the login settings' warnings, the single-instance marker, the
// ICMP advice) speak for whichever program runs them: the wizard by default, the command line
// once it has said its name.
#pragma once

// "tarnvex-mini" unless set.
const char* ProgramName();
// `name` must outlive the program (a literal); set before anything is printed.
void SetProgramName(const char* name);

// What begins a warning line that the core itself writes to standard error, before the
// program's name: nothing, unless the front end says otherwise (the command line whose
// standard error is the journal: "<4>", its warning priority). A literal, set at the start.
const char* WarningLinePrefix();
void SetWarningLinePrefix(const char* prefix);
