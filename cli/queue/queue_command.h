// `tarnvex-mini-cli queue ACTION CONNINFO ...`: what the line's operator does with the queue,
// as its owner (queue.md has the roles).
//
//   init CONNINFO [--silent-after S]  makes the queue (its schema, tables and functions) or
//                                     finds it made; sets how long a silent station's rows wait
//   import CONNINFO FILE.csv          adds a batch file's rows, checked as a batch checks them,
//                                     all or none
//   status CONNINFO                   pending, in hand, configured, failed by cause, needs-check
//                                     (after a sweep of the silent stations' rows)
//   export CONNINFO FILE.csv          every attempt, as a station's results log writes it
//                                     ("-": standard output)
//   requeue CONNINFO ROW...           failed and needs-check rows back to pending, all or none
#pragma once

#include <string>

#include "cli/cli_options.h"
#include "cli/progress.h"

// The exit status: 0 done, 1 the queue could not be reached or refused it, 2 bad input.
int RunQueueCommand(const CliOptions& options);

// Says so when `conninfo` holds a password, which every local user can read in the process
// list while the program runs: a password file is the place for it.
void WarnOfConninfoPassword(const std::string& conninfo, Progress& progress);
