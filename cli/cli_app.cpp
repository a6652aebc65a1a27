#include "cli/cli_app.h"

#include <unistd.h>

#include <QJsonDocument>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/codepage.h"
#include "base/command_line.h"
#include "base/iad_constants.h"
#include "base/login_settings.h"
#include "base/marker_dir.h"
#include "base/program_name.h"
#include "base/secret_memory.h"
#include "base/small_file.h"
#include "base/string_table.h"
#include "base/text_escape.h"
#include "channel/start_checks.h"
#include "cli/batch/batch_file.h"
#include "cli/batch/batch_input.h"
#include "cli/batch/batch_loop.h"
#include "cli/batch/dry_run.h"
#include "cli/batch/log_resume.h"
#include "cli/batch/results_log.h"
#include "cli/batch/row_source.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/device_record.h"
#include "cli/device_run.h"
#include "cli/iad_network.h"
#include "cli/interrupts.h"
#include "cli/job_input.h"
#include "cli/journal_stream.h"
#include "cli/monitor_log.h"
#include "cli/password_source.h"
#include "cli/ports/port_namespace.h"
#include "cli/ports/ports_command.h"
#include "cli/ports/status_screen.h"
#include "cli/progress.h"
#include "cli/queue/queue_command.h"
#include "cli/queue/queue_log.h"
#include "cli/queue/queue_rows.h"
#include "cli/service/metrics_file.h"
#include "cli/service/station_service.h"
#include "cli/service/systemd_notify.h"
#include "monitor/monitor_config.h"
#include "monitor/socket_check.h"

namespace {

using Command = CliOptions::Command;
using Weight = Progress::Weight;

// Tells why a job was refused and gives the status for bad input. The refused value is quoted in
// the text, except a password, which must not reach the screen or a saved output.
int Refused(Progress& progress, const InputRefusal& refusal) {
    progress.Message(refusal.message,
                     RefusalEnglish("", refusal.field, refusal.problem, refusal.message,
                                    refusal.field == InputField::Password ? "" : refusal.value),
                     "refused", {{"field", FieldName(refusal.field)}}, Weight::Result);
    return cli_status::kBadInput;
}

// For a refusal without a string-table message: the reason is shown as it stands, under the same
// "refused" step.
int RefusedWith(Progress& progress, const std::string& why) {
    progress.Step("refused", why, {}, Weight::Result);
    return cli_status::kBadInput;
}

// Uses one source, the first that applies: the file, standard input, then the terminal prompt. A
// failed read is left in *error for the caller to report, and the caller has to wipe the password
// it gets.
std::optional<std::string> ReadPassword(const std::string& file, bool fromStdin, const char* prompt,
                                        Progress& progress, std::string* error) {
    if (!file.empty()) {
        std::string warning;
        auto password = PasswordFromFile(file, error, &warning);
        // Shown whether or not the read succeeded, and with the weight of a result.
        if (!warning.empty())
            progress.Step("warning", "warning: " + warning, {}, Weight::Result);
        return password;
    }
    if (fromStdin)
        return PasswordFromStream(stdin, error);
    return PasswordFromTerminal(prompt, error);
}

// What the ICMP socket needs, as an error beside the step that says it failed.
void SayAdvice(const std::string& advice) {
    std::fputs(StderrLines(JournalPriority::Error, advice + "\n").c_str(), stderr);
}

// The link monitor's fatal end without a display: its text on stderr, then status 1. Its
// lines go to stderr, the ping log only with -v (monitor_log.h).
void PrepareMonitor(bool verbose) {
    DirectMonitorLog(verbose);
    MonitorConfiguration().fatalEnd = [](const SystemMessage& m) {
        const std::string text = EscapeControls(m.text.toStdString());
        std::fprintf(stderr, "%starnvex-mini-cli: link monitor: %s\n",
                     StderrPrefix(JournalPriority::Error), text.c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(cli_status::kFailed);
    };
}

// What the wizard's start-up checks before its first page: one copy at a time, and a link
// monitor that will get its socket.
bool StartUp(CInstanceGuard& guard, Progress& progress) {
    const StartCheckResult check = CheckStartUp(guard);
    switch (check.check) {
        case StartCheck::OtherCopyRunning:
            progress.Step("busy", kOtherCopyText, {}, Weight::Result);
            return false;
        case StartCheck::NoSocketLibrary:
            progress.Message(string_id::kSocketInitFailed,
                             EnglishMessage(string_id::kSocketInitFailed), "socket-library", {},
                             Weight::Result);
            return false;
        case StartCheck::NoIcmpSocket:
            SayAdvice(MonitorSocketAdvice(check.socketError));
            progress.Step("monitor-socket", "socket error: " + std::to_string(check.socketError),
                          {{"error", check.socketError}}, Weight::Result);
            return false;
        case StartCheck::Ready:
            break;
    }
    return true;
}

// Says so when this computer is not on the IAD's network, which no cable mends; the attempts
// are still made. Gives the English line for no IAD found then, else nothing.
std::string TellIadNetwork(Progress& progress) {
    const std::optional<std::string> advice = IadNetworkAdvice(kIadFirstAddress, NetworkHere());
    if (!advice)
        return {};
    progress.Step("no-address", *advice, {{"address", kIadFirstAddress}}, Weight::Result);
    return "No IAD found: " + *advice + ".";
}

// --login-user and its password in place of the login settings file's; without
// `withPassword` (a run that sends nothing) the name alone.
int TakeLoginOptions(const CliOptions& o, Progress& progress, LoginAccount& login,
                     bool withPassword = true) {
    if (!o.loginUserGiven)
        return cli_status::kConfigured;
    const char* why = "";
    auto user = LoginValueBytes(o.loginUser, true, why);
    if (!user)
        return RefusedWith(progress, std::string("the login user ") + why);
    if (!withPassword) {
        login.user = *user;
        WipeSecret(login.password);
        return cli_status::kConfigured;
    }
    std::string error;
    auto password = ReadPassword(o.loginPasswordFile, o.loginPasswordStdin,
                                 "IAD login password: ", progress, &error);
    if (!password)
        return RefusedWith(progress, error);
    auto bytes = LoginValueBytes(*password, false, why);
    WipeSecret(*password);
    if (!bytes)
        return RefusedWith(progress, std::string("the login password ") + why);
    login.user = *user;
    login.origin = LoginOrigin::Option;
    WipeSecret(login.password);
    login.password = std::move(*bytes);
    WipeSecret(*bytes);
    return cli_status::kConfigured;
}

// The login settings file's account, its warnings on stderr.
LoginAccount LoginSettingsAccount() {
    std::string warnings;
    LoginAccount login = ReadLoginSettings(DefaultLoginSettingsPath(), warnings);
    std::fputs(StderrLines(JournalPriority::Warning, warnings).c_str(), stderr);
    return login;
}

int RunOne(const CliOptions& o, const LoginAccount& login, Progress& progress) {
    JobInput input;
    switch (o.command) {
        case Command::Dhcp:
            input.mode = conn_mode::kDhcp;
            break;
        case Command::Pppoe: {
            input.mode = conn_mode::kPppoe;
            input.user = o.user;
            // An empty user name is refused before anyone is asked for a password.
            if (!input.user.empty()) {
                std::string error;
                auto password = ReadPassword(o.passwordFile, o.passwordStdin,
                                             "PPPoE password: ", progress, &error);
                if (!password)
                    return RefusedWith(progress, error);
                input.password = std::move(*password);
                WipeSecret(*password);
            }
            break;
        }
        default:
            input.mode = conn_mode::kStatic;
            input.address = o.staticValues[0];
            input.mask = o.staticValues[1];
            input.gateway = o.staticValues[2];
            break;
    }
    auto checked = CheckJobInput(input);
    WipeSecret(input.password);
    if (auto* refusal = std::get_if<InputRefusal>(&checked))
        return Refused(progress, *refusal);
    CheckedJob& job = std::get<CheckedJob>(checked);
    if (job.maskProposed)
        progress.Step("mask", "no mask given: the class default " + job.staticMask,
                      {{"mask", QString::fromStdString(job.staticMask)}});

    CInstanceGuard guard;
    if (!StartUp(guard, progress))
        return cli_status::kFailed;
    DeviceRunOptions options;
    options.noIadEnglish = TellIadNetwork(progress);
    GuardDeviceRun(false);
    DeviceOutcome outcome;
    {
        // Checked, and only then emptied, before anything reaches the device.
        DeviceDialogueRecord record(progress, o.transcriptFile);
        if (record.Failed())
            return cli_status::kBadInput;
        outcome = ConfigureDevice(job, login, progress, options);
    }
    progress.Result(ResultLine(outcome), {{"status", outcome.status},
                                          {"result", CauseWord(outcome.cause)},
                                          {"address", QString::fromStdString(outcome.address)}});
    return outcome.status;
}

// The station's ports, each locked for this batch, entered once to see that the link monitor
// will get its ICMP socket there (each port has its own ping range).
std::optional<std::vector<PortNamespace>> OpenPorts(const CliOptions& o, Progress& progress,
                                                    int* status) {
    std::vector<PortNamespace> ports;
    for (const std::string& name : o.ports) {
        std::string error;
        std::optional<PortNamespace> port = PortNamespace::Open(name, false, &error);
        if (!port) {
            *status = RefusedWith(progress, error);
            return std::nullopt;
        }
        for (const PortNamespace& other : ports) {
            if (other.Inode() == port->Inode()) {
                *status = RefusedWith(
                    progress, other.Name() + " and " + name + " are the same network namespace");
                return std::nullopt;
            }
        }
        {
            NamespaceVisit visit(port->Fd(), &error);
            if (!visit.Entered()) {
                progress.Step("port-failed", "the port " + name + ": " + error, {}, Weight::Result);
                *status = cli_status::kFailed;
                return std::nullopt;
            }
            if (const int socketError = MonitorSocketError()) {
                SayAdvice(MonitorSocketAdvice(socketError));
                progress.Step(
                    "monitor-socket",
                    "socket error: " + std::to_string(socketError) + " in the port " + name,
                    {{"error", socketError}}, Weight::Result);
                *status = cli_status::kFailed;
                return std::nullopt;
            }
        }
        port = PortNamespace::Open(name, true, &error);
        if (!port) {
            progress.Step("busy", error, {}, Weight::Result);
            *status = cli_status::kFailed;
            return std::nullopt;
        }
        ports.push_back(std::move(*port));
    }
    return ports;
}

// Status lines on a terminal that can take them, for a run of the usual verbosity.
StationView ViewOf(const CliOptions& o) {
    const char* term = std::getenv("TERM");
    StationView view;
    // An unset TERM does not rule the status lines out, only "dumb" does; the null test must come
    // first, as a string cannot be made from a null pointer. The terminal test is on stderr, so
    // stdout may be redirected.
    view.statusLines = !o.json && o.verbosity == CliOptions::Verbosity::Normal &&
                       isatty(STDERR_FILENO) && !(term && std::string(term) == "dumb");
    view.colour = view.statusLines && !NoColourAsked();
    return view;
}

// --dry-run: every row's lines on standard output, for people or (--json) for scripts.
int ShowDryRun(const CliOptions& o, const BatchPlan& plan, const LoginAccount& login) {
    const DryRunSheet sheet = PlanDryRun(plan, login);
    std::string out;
    if (o.json) {
        for (const QJsonObject& object : DryRunObjects(sheet))
            out += QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
    } else {
        // Line by line: a label or a file name may hold anything.
        const std::string text = DryRunText(sheet, o.batchFile);
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            out += EscapeControls(text.substr(at, end - at)) + "\n";
            at = end + 1;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return cli_status::kConfigured;
}

// What the results log says of the rows: those configured already are not given again (none
// with --again), and the run says how many there are. Nothing, with *status set, when the log
// cannot be read or the run has nothing left to do.
std::optional<ConfiguredBefore> ReadConfigured(const CliOptions& o, const ResultsLog& log, int rows,
                                               Progress& progress, int* status) {
    if (!log.IsOpen())
        return ConfiguredBefore{};
    std::string text;
    std::string error;
    if (!log.Read(&text, &error)) {
        *status = RefusedWith(progress, error);
        return std::nullopt;
    }
    auto read = ConfiguredInLog(text, rows);
    if (auto* why = std::get_if<std::string>(&read)) {
        *status =
            RefusedWith(progress, "cannot go on from the results log " + o.logFile + ": " + *why);
        return std::nullopt;
    }
    ConfiguredBefore before = std::move(std::get<ConfiguredBefore>(read));
    const int done = static_cast<int>(before.rows.size());
    if (done == 0)
        return before;
    const QJsonObject fields{{"configured", done},
                             {"rows", rows},
                             {"log", QString::fromStdString(o.logFile)},
                             {"again", o.again}};
    const std::string count = std::to_string(done) + " of " + std::to_string(rows) + " rows";
    if (o.again) {
        progress.Step(
            "resume",
            "--again: " + count + " already configured in " + o.logFile + " are configured again",
            fields, Weight::Result);
        return ConfiguredBefore{};
    }
    if (done == rows) {
        progress.Step("resume",
                      count + " already configured in " + o.logFile + ": nothing left to do",
                      fields, Weight::Result);
        *status = cli_status::kConfigured;
        return std::nullopt;
    }
    progress.Step("resume", count + " already configured in " + o.logFile, fields, Weight::Result);
    return before;
}

// The station's service pieces: its metrics file (--metrics-dir, its folder checked now, its
// counters from what the log holds) and the service manager's notifications. Nothing, with
// *status set, when the folder or the log cannot be used.
std::unique_ptr<StationService> StationServiceOf(const CliOptions& o, const ResultsLog& log,
                                                 Progress& progress, int* status) {
    // Taken out of the environment first: no device's process speaks for the service.
    SystemdNotifier notifier = SystemdNotifier::FromEnvironment();
    const std::vector<std::string> ports =
        o.ports.empty() ? std::vector<std::string>{kOwnNetworkPort} : o.ports;
    auto service = std::make_unique<StationService>(ports, std::move(notifier), progress);
    if (o.metricsDir.empty())
        return service;
    std::string error;
    std::optional<MetricsFolder> folder = MetricsFolder::Open(o.metricsDir, &error);
    if (!folder) {
        *status = RefusedWith(progress, error);
        return nullptr;
    }
    service->KeepMetricsIn(std::move(*folder));
    std::string text;
    if (!log.Read(&text, &error) || !service->Seed(text, kOwnNetworkPort, &error)) {
        *status =
            RefusedWith(progress, "cannot count the results log " + log.Path() + ": " + error);
        return nullptr;
    }
    return service;
}

int RunBatchFile(const CliOptions& o, const LoginAccount& login, Progress& progress) {
    std::string error;
    std::string warning;
    auto text = ReadBatchText(o.batchFile, &error, &warning);
    if (!text)
        return RefusedWith(progress, error);
    BatchPlan plan = PlanBatch(*text);
    WipeSecret(*text);
    WipeWrittenPasswords(plan);
    if (!SayBatchProblems(o.batchFile, plan, warning, progress))
        return cli_status::kBadInput;
    if (plan.rows.empty())
        return RefusedWith(progress, "the batch file " + o.batchFile + " has no rows");
    if (o.dryRun)
        return ShowDryRun(o, plan, login);
    ResultsLog log;
    if (!log.Open(o.logFile, RowsDigest(plan), &error, !o.ports.empty()))
        return RefusedWith(progress, error);
    // A batch refused before its first row leaves no log it made.
    const auto refused = [&log](int status) {
        log.RemoveIfUnused();
        return status;
    };
    int status = cli_status::kConfigured;
    const std::unique_ptr<StationService> service = StationServiceOf(o, log, progress, &status);
    if (!service)
        return refused(status);
    const std::optional<ConfiguredBefore> before =
        ReadConfigured(o, log, static_cast<int>(plan.rows.size()), progress, &status);
    if (!before) {
        if (status == cli_status::kConfigured)
            service->NothingLeft("nothing left to do: every row is configured");
        return refused(status);
    }
    FileRows rows(std::move(plan), *before);
    const RetryRule retry{o.retries};
    PeriodicTasks periodic;
    service->Schedule(periodic);
    const BatchHooks hooks{service.get(), &periodic};
    if (!o.ports.empty()) {
        // The ports' own locks in place of the plain network's marker: a wizard there and
        // this batch never meet a device together.
        auto ports = OpenPorts(o, progress, &status);
        if (!ports)
            return refused(status);
        status = RunBatch(rows, login, log, progress, *ports, ViewOf(o), retry, hooks);
        service->Ended();
        return status;
    }
    // The machine's own network: a station of one port, under the wizard's marker.
    CInstanceGuard guard;
    if (!StartUp(guard, progress))
        return refused(cli_status::kFailed);
    TellIadNetwork(progress);
    std::vector<PortNamespace> ownNetwork;
    status = RunBatch(rows, login, log, progress, ownNetwork, {}, retry, hooks);
    service->Ended();
    return status;
}

// The station's name in the queue: --station, or the host name.
std::optional<std::string> StationName(const CliOptions& o) {
    if (o.stationGiven)
        return o.station;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return std::nullopt;
    return std::string(host);
}

// --queue: the line's queue as the rows, this machine one of the line's stations. The
// results log is the station's own (--log, or a file beside its runtime marker), where its
// results stay while the queue cannot be reached; it is written to the queue again at the
// start, and the queue takes what it lacks.
int RunBatchQueue(const CliOptions& o, const LoginAccount& login, Progress& progress) {
    WarnOfConninfoPassword(o.queueConninfo, progress);
    const std::optional<std::string> station = StationName(o);
    if (!station)
        return RefusedWith(progress, "this machine has no host name: give --station NAME");
    QueueRows rows(o.queueConninfo, *station, progress);
    std::string error;
    if (!rows.Open(&error)) {
        progress.Step("queue-failed", error, {}, Weight::Result);
        return cli_status::kFailed;
    }
    const QueueSettings& queue = rows.Settings();
    std::string logPath = o.logFile;
    const bool ownLog = !logPath.empty();
    if (!ownLog) {
        const std::optional<std::string> dir = PrivateMarkerDir();
        if (!dir)
            return RefusedWith(progress,
                               "no private runtime folder to keep the station's results in: give "
                               "--log FILE.csv");
        logPath = QueueKeepPath(*dir, queue.id);
    }
    ResultsLog log;
    if (!log.Open(logPath, QueueLogDigest(queue.id), &error, true, *station))
        return RefusedWith(progress, error);
    log.SetTranscripts(ownLog);
    std::string text;
    if (!log.Read(&text, &error))
        return RefusedWith(progress, error);
    if (!rows.WriteLogAgain(text, &error))
        return RefusedWith(progress, "cannot go on from the results log " + logPath + ": " + error);
    progress.Step("queue",
                  "station " + *station + " on the queue in " + rows.Where() + ": " +
                      std::to_string(rows.Left()) + " rows pending; its results in " + logPath,
                  {{"station", QString::fromStdString(*station)},
                   {"pending", rows.Left()},
                   {"log", QString::fromStdString(logPath)}},
                  Weight::Result);
    const RetryRule retry{o.retries};
    int status = cli_status::kConfigured;
    const std::unique_ptr<StationService> service = StationServiceOf(o, log, progress, &status);
    if (!service)
        return status;
    PeriodicTasks periodic;
    rows.Schedule(periodic);
    service->Schedule(periodic);
    const BatchHooks hooks{service.get(), &periodic};
    if (!o.ports.empty()) {
        auto ports = OpenPorts(o, progress, &status);
        if (!ports)
            return status;
        status = RunBatch(rows, login, log, progress, *ports, ViewOf(o), retry, hooks);
    } else {
        CInstanceGuard guard;
        if (!StartUp(guard, progress))
            return cli_status::kFailed;
        TellIadNetwork(progress);
        std::vector<PortNamespace> ownNetwork;
        status = RunBatch(rows, login, log, progress, ownNetwork, {}, retry, hooks);
    }
    // What the queue has not taken yet is waited for: a station ends with its results there.
    if (!rows.Drain(logPath) && status == cli_status::kConfigured)
        status = StopAsked() ? cli_status::kStopped : cli_status::kFailed;
    service->Ended();
    return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& args) {
    // The core's own lines (the login settings' warnings, the ICMP advice...) name this program.
    SetProgramName("tarnvex-mini-cli");
    // Standard error as the journal: each line says its priority, the core's warnings too.
    UseJournalPrefixes(IsJournalStream(STDERR_FILENO));
    SetWarningLinePrefix(StderrPrefix(JournalPriority::Warning));
    const CliOptions o = ParseCliOptions(args);
    switch (o.command) {
        case Command::None:
            std::fprintf(stderr, "%starnvex-mini-cli: %s\n%s", StderrPrefix(JournalPriority::Error),
                         EscapeControls(o.error).c_str(),
                         StderrLines(JournalPriority::Info, CliUsage()).c_str());
            return cli_status::kBadInput;
        case Command::Help:
            std::fputs(CliUsage(), stdout);
            std::fputs(
                "Sets up the WAN connection of an IAD over its telnet command line, as the "
                "tarnvex-mini wizard does.\nSee tarnvex-mini-cli(1).\n",
                stdout);
            return 0;
        case Command::Version:
            std::fputs(VersionText("tarnvex-mini-cli").c_str(), stdout);
            return 0;
        case Command::Agreement:
            std::fputs(LoadAgreementText().toStdString().c_str(), stdout);
            std::fputs("\n", stdout);
            return 0;
        case Command::Ports:
            return RunPortsCommand(o);
        case Command::Queue:
            return RunQueueCommand(o);
        default:
            break;
    }
    Progress progress(o.json, o.verbosity);
    if (o.dryRun) {
        // Nothing is sent: no agreement, no login password, no device.
        LoginAccount login = LoginSettingsAccount();
        if (int status = TakeLoginOptions(o, progress, login, false))
            return status;
        return RunBatchFile(o, login, progress);
    }
    if (!o.acceptAgreement) {
        progress.Step("agreement",
                      "the agreement has not been accepted: read it with `tarnvex-mini-cli "
                      "agreement`, then run again with --accept-agreement",
                      {}, Weight::Result);
        return cli_status::kBadInput;
    }
    LoginAccount login = LoginSettingsAccount();
    if (int status = TakeLoginOptions(o, progress, login))
        return status;
    PrepareMonitor(o.verbosity == CliOptions::Verbosity::Verbose);
    if (o.command == Command::Batch)
        return o.queueGiven ? RunBatchQueue(o, login, progress) : RunBatchFile(o, login, progress);
    return RunOne(o, login, progress);
}
