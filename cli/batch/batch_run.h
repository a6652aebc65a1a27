// A bench of devices one after another: for each row, wait for an IAD to answer ICMP echo,
// configure it in a process of its own (which logs its own result), and wait for it to go
// away. INT, TERM and HUP stop after the current device; a second within 5 s stops now.
#pragma once

#include "base/login_account.h"
#include "cli/batch/batch_file.h"
#include "cli/batch/results_log.h"
#include "cli/progress.h"

// Gives 0 when every row was configured, the status of the first row that was not
// otherwise, 1 when the results log could not be written, and 130 when stopped before the
// last row.
int RunBatch(const BatchPlan& plan, const LoginAccount& login, const ResultsLog& log,
             Progress& progress);
