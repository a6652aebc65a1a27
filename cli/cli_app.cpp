#include "cli/cli_app.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/login_settings.h"
#include "app/settings.h"
#include "app/setup_app.h"
#include "cli/batch_file.h"
#include "cli/batch_run.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/device_record.h"
#include "cli/device_run.h"
#include "cli/job_input.h"
#include "cli/password_source.h"
#include "cli/progress.h"
#include "monitor/monitor_seams.h"
#include "monitor/socket_check.h"
#include "res/string_table.h"

#ifndef TARNVEX_VERSION
#define TARNVEX_VERSION "unknown"
#endif

namespace {

using Command = CliOptions::Command;

// A batch file is a list of accounts, not a data set.
constexpr std::streamsize kMaxBatchBytes = 4 * 1024 * 1024;

int Refused(Progress& progress, const InputRefusal& refusal, const std::string& where = "") {
    std::string english = EnglishMessage(refusal.message);
    if (!refusal.detail.empty())
        english += (english.empty() ? "" : " (") + refusal.detail + (english.empty() ? "" : ")");
    progress.Message(refusal.message, where + english, "refused");
    return cli_status::kBadInput;
}

std::optional<std::string> ReadPassword(const CliOptions& o, std::string* error) {
    if (!o.passwordFile.empty())
        return PasswordFromFile(o.passwordFile, error);
    if (o.passwordStdin)
        return PasswordFromStream(stdin, error);
    return PasswordFromTerminal("PPPoE password: ", error);
}

std::optional<std::string> ReadBatchText(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the batch file " + path;
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(kMaxBatchBytes) + 1, '\0');
    in.read(text.data(), kMaxBatchBytes + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > static_cast<size_t>(kMaxBatchBytes)) {
        *error = "the batch file " + path + " is larger than 4 MiB";
        return std::nullopt;
    }
    return text;
}

// The link monitor's fatal end without a display: its text on stderr, then status 1.
void PrepareMonitor(bool json) {
    MonitorSeam().out = json ? stderr : stdout;  // stdout carries only JSON then
    MonitorSeam().fatalEnd = [](const SystemMessage& m) {
        std::fprintf(stderr, "tarnvex-mini-cli: link monitor: %s\n", m.text.toStdString().c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(cli_status::kFailed);
    };
}

// What the wizard's start-up checks before its first page: one copy at a time, and a link
// monitor that will get its socket.
bool StartUp(CInstanceGuard& guard, Progress& progress) {
    if (guard.Acquire(CSetupApp::kGuardName) == 0) {
        progress.Step("busy", "The other Tarnvex_mini tool is running now!");
        return false;
    }
    if (int error = MonitorSocketError()) {
        std::cerr << MonitorSocketAdvice(error) << std::endl;
        progress.Step("monitor-socket", "socket error: " + std::to_string(error),
                      {{"error", error}});
        return false;
    }
    return true;
}

int RunOne(const CliOptions& o, Progress& progress) {
    JobInput input;
    switch (o.command) {
        case Command::Dhcp:
            input.mode = "dhcp";
            break;
        case Command::Pppoe: {
            input.mode = "pppoe";
            input.user = o.user;
            // An empty user name is refused before anyone is asked for a password.
            if (!input.user.empty()) {
                std::string error;
                auto password = ReadPassword(o, &error);
                if (!password) {
                    progress.Step("refused", error);
                    return cli_status::kBadInput;
                }
                input.password = *password;
                progress.AddSecret(input.password);
            }
            break;
        }
        default:
            input.mode = "static";
            input.address = o.staticValues[0];
            input.mask = o.staticValues[1];
            input.gateway = o.staticValues[2];
            break;
    }
    auto checked = CheckJobInput(input);
    if (auto* refusal = std::get_if<InputRefusal>(&checked))
        return Refused(progress, *refusal);
    const CheckedJob& job = std::get<CheckedJob>(checked);
    if (job.maskProposed)
        progress.Step("mask", "no mask given: the class default " + job.staticMask,
                      {{"mask", QString::fromStdString(job.staticMask)}});

    CInstanceGuard guard;
    if (!StartUp(guard, progress))
        return cli_status::kFailed;
    ApplyJob(job);
    DeviceOutcome outcome;
    {
        DeviceDialogueRecord record(progress, o.transcriptFile);
        outcome = ConfigureDevice(progress);
    }
    progress.Step("result", ResultWord(outcome.status),
                  {{"status", outcome.status},
                   {"result", QString::fromStdString(ResultWord(outcome.status))},
                   {"address", QString::fromStdString(outcome.address)}});
    return outcome.status;
}

int RunBatchFile(const CliOptions& o, Progress& progress) {
    std::string error;
    auto text = ReadBatchText(o.batchFile, &error);
    auto rows = text ? ParseBatchRows(*text, &error) : std::nullopt;
    if (!rows) {
        progress.Step("refused", error);
        return cli_status::kBadInput;
    }
    if (rows->empty()) {
        progress.Step("refused", "the batch file " + o.batchFile + " has no rows");
        return cli_status::kBadInput;
    }
    // Every row is checked before the first device is touched.
    std::vector<CheckedJob> jobs;
    for (const BatchRow& row : *rows) {
        progress.AddSecret(row.input.password);
        auto checked = CheckJobInput(row.input);
        if (auto* refusal = std::get_if<InputRefusal>(&checked))
            return Refused(progress, *refusal, "line " + std::to_string(row.line) + ": ");
        jobs.push_back(std::get<CheckedJob>(checked));
    }
    ResultsLog log;
    if (!log.Open(o.logFile, &error)) {
        progress.Step("refused", error);
        return cli_status::kBadInput;
    }
    CInstanceGuard guard;
    if (!StartUp(guard, progress))
        return cli_status::kFailed;
    return RunBatch(*rows, jobs, log, progress, o.logFile);
}

}  // namespace

int RunCli(const std::vector<std::string>& args) {
    const CliOptions o = ParseCliOptions(args);
    switch (o.command) {
        case Command::None:
            std::fprintf(stderr, "tarnvex-mini-cli: %s\n%s", o.error.c_str(), CliUsage());
            return cli_status::kBadInput;
        case Command::Help:
            std::fputs(CliUsage(), stdout);
            std::fputs(
                "Sets up the WAN connection of an IAD over its telnet command line, as the "
                "tarnvex-mini wizard does.\nSee tarnvex-mini-cli(1).\n",
                stdout);
            return 0;
        case Command::Version:
            std::printf("tarnvex-mini-cli %s\n", TARNVEX_VERSION);
            return 0;
        case Command::Agreement:
            std::fputs(LoadAgreementText().toStdString().c_str(), stdout);
            std::fputs("\n", stdout);
            return 0;
        default:
            break;
    }
    Progress progress(o.json);
    if (!o.acceptAgreement) {
        progress.Step("agreement",
                      "the agreement has not been accepted: read it with `tarnvex-mini-cli "
                      "agreement`, then run again with --accept-agreement");
        return cli_status::kBadInput;
    }
    LoadLoginSettings();
    progress.AddSecret(g_loginPassword);
    PrepareMonitor(o.json);
    InstallMessageSinks(progress);
    return o.command == Command::Batch ? RunBatchFile(o, progress) : RunOne(o, progress);
}
