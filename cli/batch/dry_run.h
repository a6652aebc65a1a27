// A batch checked without a device: for each row, the lines its device would be sent (the
// passwords masked) and which device it is for. The lines come from the same lists the
// configuration sequence sends (ConfigurationCommands, kLeavingCommands), shown as the
// progress shows a sent command. Pure: no socket, no file.
#pragma once

#include <QJsonObject>
#include <string>
#include <vector>

#include "base/login_account.h"
#include "cli/batch/batch_file.h"

struct DryRunSheet {
    // What every device is sent before its row's lines: the login and configuration mode.
    std::vector<std::string> before;
    // What a device that does not restart by itself is sent after its row's lines.
    std::vector<std::string> after;
    struct Row {
        int number = 0;  // from 1, as the results log names it
        int line = 0;    // in the file
        std::string mode;
        std::string mac;  // the only device it is for; empty: any device
        std::string label;
        std::vector<std::string> lines;  // the check before the apply, then its commands
    };
    std::vector<Row> rows;
};

// The sheet of a plan without problems, for a device that logs in with `login`.
DryRunSheet PlanDryRun(const BatchPlan& plan, const LoginAccount& login);

// The sheet for people: a heading that names `file`, then every row.
std::string DryRunText(const DryRunSheet& sheet, const std::string& file);
// The sheet for scripts: one object for the lines of every device, then one per row.
std::vector<QJsonObject> DryRunObjects(const DryRunSheet& sheet);
