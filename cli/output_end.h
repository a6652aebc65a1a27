// The end of the program's standard output. stdio keeps a failed write to itself (a full disk,
// a reader that went away: SIGPIPE is ignored for the sockets' sake), so the exit status would
// say all went well while the result never arrived.
#pragma once

#include <cstdio>

// Flushes `out`; when anything written to it was lost, says so on `err` and returns 1 in place
// of a status of 0 (a failure status is kept: it says more). Else returns `status`.
int EndOutput(int status, std::FILE* out = stdout, std::FILE* err = stderr);
