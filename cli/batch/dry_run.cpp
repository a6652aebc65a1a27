/*
 * Turns a checked batch plan into a sheet of the lines its devices would be sent, and shows that
 * sheet as text or as JSON objects. PlanDryRun gathers everything once: the login and leaving
 * lines that the devices share, then one entry per row with its own lines. DryRunText and
 * DryRunObjects only read the finished sheet, so people and scripts are given the same lines. The
 * login password is never read here; a fixed mask stands in its place.
 */
#include "cli/batch/dry_run.h"

#include <QJsonArray>

#include "base/codepage.h"
#include "base/markers.h"
#include "base/secret_memory.h"
#include "channel/config_sequence.h"
#include "cli/channel_progress.h"

namespace {

// Of a fixed length, so that the sheet does not show how long the password is.
constexpr const char* kMaskedPassword = "********";

QJsonArray Array(const std::vector<std::string>& lines) {
    QJsonArray array;
    for (const std::string& line : lines)
        array.append(QString::fromStdString(line));
    return array;
}

void Indented(std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        text += "    " + line + "\n";
}

}  // namespace

DryRunSheet PlanDryRun(const BatchPlan& plan, const LoginAccount& login) {
    DryRunSheet sheet;
    // The name is converted from GBK because DryRunObjects reads the sheet's strings as UTF-8.
    sheet.before = {GbkToUtf8(login.user) + "  (the login name, at \"name:\")",
                    std::string(kMaskedPassword) + "  (its password, at \"password:\")",
                    std::string(command::kEnable), std::string(command::kConfigureTerminal),
                    std::string(command::kAlarmOutputOff)};
    for (std::string_view leaving : kLeavingCommands)
        sheet.after.push_back(ShownCommandLine(leaving, {}));
    // Job and row at the same index belong together; the loop ends with the shorter list, so
    // neither is read past its end.
    for (size_t i = 0; i < plan.jobs.size() && i < plan.rows.size(); ++i) {
        const CheckedJob& job = plan.jobs[i];
        DryRunSheet::Row row{static_cast<int>(i) + 1, plan.rows[i].line,  job.mode,
                             plan.rows[i].mac,        plan.rows[i].label, {}};
        // The empty line that checks the command line before the configuration goes out.
        row.lines.push_back(ShownCommandLine(marker::kLineEnd, job));
        // Taken by non-const reference so that the wipe below clears the command's own text, not a
        // copy, once its shown form is in the row.
        for (ConfigCommand& command : ConfigurationCommands(job)) {
            row.lines.push_back(ShownCommandLine(command.line, job));
            WipeSecret(command.line);
        }
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

std::string DryRunText(const DryRunSheet& sheet, const std::string& file) {
    const std::string count = std::to_string(sheet.rows.size());
    std::string text = file + ": " + count + (sheet.rows.size() == 1 ? " row" : " rows") +
                       ", no problem found; a dry run: nothing is sent.\n"
                       "Every device is sent first (each configuration command but y after an "
                       "empty line of its own):\n";
    Indented(text, sheet.before);
    for (const DryRunSheet::Row& row : sheet.rows) {
        text += "row " + std::to_string(row.number) + " of " + count + " (line " +
                std::to_string(row.line) + ", " + row.mode + ")" +
                (row.label.empty() ? "" : " \"" + row.label + "\"") + ", for " +
                (row.mac.empty() ? "any device without a row of its own"
                                 : "the device " + row.mac + " alone") +
                ":\n";
        Indented(text, row.lines);
    }
    text += "Then every device that does not restart by itself:\n";
    Indented(text, sheet.after);
    return text;
}

std::vector<QJsonObject> DryRunObjects(const DryRunSheet& sheet) {
    std::vector<QJsonObject> objects{{{"step", "dry-run"},
                                      {"rows", static_cast<int>(sheet.rows.size())},
                                      {"before", Array(sheet.before)},
                                      {"after", Array(sheet.after)}}};
    for (const DryRunSheet::Row& row : sheet.rows)
        objects.push_back({{"step", "dry-run-row"},
                           {"row", row.number},
                           {"line", row.line},
                           {"mode", QString::fromStdString(row.mode)},
                           {"mac", QString::fromStdString(row.mac)},
                           {"label", QString::fromStdString(row.label)},
                           {"lines", Array(row.lines)}});
    return objects;
}
