// The name that begins the lines a program prints ("tarnvex-mini: ...") and names its manual
// page. The core's own lines (the login settings' warnings, the single-instance marker, the
// ICMP advice) speak for whichever program runs them: the wizard by default, the command line
// once it has said its name.
#pragma once

// "tarnvex-mini" unless set.
const char* ProgramName();
// `name` must outlive the program (a literal); set before anything is printed.
void SetProgramName(const char* name);
