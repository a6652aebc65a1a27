#include "cli/queue/queue_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/secret_memory.h"
#include "base/text_escape.h"
#include "cli/batch/batch_input.h"
#include "cli/batch/results_log.h"
#include "cli/cli_status.h"
#include "cli/queue/queue_log.h"
#include "cli/queue/queue_text.h"
#include "queue/conninfo_secrets.h"
#include "queue/queue_admin.h"
#include "queue/queue_import.h"
#include "queue/queue_schema.h"
#include "queue/queue_station.h"

namespace {

using Action = CliOptions::QueueAction;
using Weight = Progress::Weight;

int Failed(Progress& progress, const std::string& why) {
    progress.Step("queue-failed", why, {{"error", QString::fromStdString(why)}}, Weight::Result);
    return cli_status::kFailed;
}

int Refused(Progress& progress, const std::string& why) {
    progress.Step("refused", why, {}, Weight::Result);
    return cli_status::kBadInput;
}

// One line of what the command prints for a script (stdout), escaped.
void Print(const std::string& line) {
    std::printf("%s\n", EscapeControls(line).c_str());
}

void PrintJson(const QJsonObject& object) {
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
}

// The rows of a checked batch file as the queue keeps them: the values as the device is sent
// them (the mode, the static addresses with the mask the page proposes), the PPPoE user and
// password as written.
std::vector<QueueRow> QueueRowsOf(const BatchPlan& plan) {
    std::vector<QueueRow> rows;
    for (size_t i = 0; i < plan.rows.size() && i < plan.jobs.size(); ++i) {
        const BatchRow& row = plan.rows[i];
        const CheckedJob& job = plan.jobs[i];
        QueueRow queued;
        queued.fileRow = static_cast<int>(i) + 1;
        queued.mode = job.mode;
        queued.user = row.input.user;
        queued.password = row.input.password;
        queued.ip = job.staticIp;
        queued.mask = job.staticMask;
        queued.gateway = job.staticGateway;
        queued.mac = row.mac;
        queued.label = row.label;
        rows.push_back(std::move(queued));
    }
    return rows;
}

int Init(const CliOptions& o, const std::string& conninfo, Progress& progress) {
    auto connection = PgConnection::Open(conninfo);
    if (!connection)
        return Failed(progress, "cannot reach the queue's server: " + connection.error().message);
    auto made = InitQueue(connection.value());
    if (!made)
        return Failed(progress, "cannot make the queue: " + made.error().message);
    if (o.silentAfter > 0) {
        if (auto set = SetSilentAfter(connection.value(), o.silentAfter); !set)
            return Failed(progress, "cannot set the silent time: " + set.error().message);
    }
    auto settings = SettingsOfQueue(connection.value());
    if (!settings)
        return Failed(progress, "cannot read the queue's settings: " + settings.error().message);
    const bool fresh = made.value() == InitOutcome::Made;
    progress.Result(
        std::string(fresh ? "made the queue" : "the queue is there already") + " in " +
            connection->Where() + " (version " + std::to_string(kQueueVersion) +
            "); a station silent for " + std::to_string(settings->silentAfter) +
            " s leaves its rows needs-check",
        {{"made", fresh}, {"version", kQueueVersion}, {"silent_after", settings->silentAfter}});
    return cli_status::kConfigured;
}

int Import(const CliOptions& o, PgConnection& connection, Progress& progress) {
    std::string error;
    std::string warning;
    auto text = ReadBatchText(o.queueFile, &error, &warning);
    if (!text)
        return Refused(progress, error);
    const std::string digest = FileDigest(*text);
    BatchPlan plan = PlanBatch(*text);
    WipeSecret(*text);
    std::vector<QueueRow> rows;
    if (plan.problems.empty())
        rows = QueueRowsOf(plan);
    WipeWrittenPasswords(plan);
    struct Wipe {
        std::vector<QueueRow>& rows;
        ~Wipe() {
            for (QueueRow& row : rows)
                WipeSecret(row.password);
        }
    } wipe{rows};
    if (!SayBatchProblems(o.queueFile, plan, warning, progress))
        return cli_status::kBadInput;
    if (rows.empty())
        return Refused(progress, "the batch file " + o.queueFile + " has no rows");
    auto done = ImportRows(connection, {o.queueFile, digest}, rows);
    if (!done) {
        const std::string why =
            "the queue took none of the rows of " + o.queueFile + ": " + done.error().message;
        return done.error().kind == QueueError::Kind::Invalid ? Refused(progress, why)
                                                              : Failed(progress, why);
    }
    progress.Result("added the " + std::to_string(rows.size()) + " rows of " + o.queueFile +
                        " as the queue's rows " + std::to_string(done->firstRow) + " to " +
                        std::to_string(done->lastRow) + " (import " + std::to_string(done->import) +
                        ")",
                    {{"rows", static_cast<qint64>(rows.size())},
                     {"first_row", static_cast<qint64>(done->firstRow)},
                     {"last_row", static_cast<qint64>(done->lastRow)},
                     {"import", static_cast<qint64>(done->import)}});
    return cli_status::kConfigured;
}

int Status(const CliOptions& o, PgConnection& connection, Progress& progress) {
    // The rows of a station that stopped beating show as needs-check, not in hand.
    if (auto swept = SweepSilent(connection); !swept)
        return Failed(progress, "cannot sweep the silent stations' rows: " + swept.error().message);
    auto status = StatusOfQueue(connection);
    if (!status)
        return Failed(progress, "cannot read the queue: " + status.error().message);
    if (o.json) {
        PrintJson(StatusObject(status.value()));
    } else {
        for (const std::string& line : StatusLines(status.value(), std::time(nullptr)))
            Print(line);
    }
    return cli_status::kConfigured;
}

// A new file of the user's own (mode 0600), never through a final link, never in a folder
// another user can change; -1, with *error set, when it cannot be.
int OpenExportFile(const std::string& path, std::string* error) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            absolute = std::string(cwd) + "/" + path;
    }
    const auto lookup = [](const std::string& at) -> std::optional<PathOwner> {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0)
            return std::nullopt;
        return PathOwner{st.st_uid, st.st_gid, st.st_mode};
    };
    if (auto why = UntrustedPath(absolute, geteuid(), getegid(), lookup)) {
        *error = *why + "; use a folder of your own";
        return -1;
    }
    const int fd =
        open(path.c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = "it is not a regular file";
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

int Export(const CliOptions& o, PgConnection& connection, Progress& progress) {
    auto settings = SettingsOfQueue(connection);
    if (!settings)
        return Failed(progress, "cannot read the queue's settings: " + settings.error().message);
    auto results = ExportResults(connection);
    if (!results)
        return Failed(progress, "cannot read the queue's results: " + results.error().message);
    const std::string text = ExportText(QueueLogDigest(settings->id), results.value());
    const bool toStdout = o.queueFile == "-";
    if (toStdout) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else {
        std::string error;
        const int fd = OpenExportFile(o.queueFile, &error);
        if (fd < 0)
            return Refused(progress, "cannot write " + o.queueFile + ": " + error);
        const bool written = WriteAll(fd, text) && fsync(fd) == 0;
        const int writeError = errno;
        close(fd);
        if (!written)
            return Failed(progress, "cannot write " + o.queueFile + ": " +
                                        (writeError ? std::strerror(writeError) : "a full disk?"));
    }
    const QJsonObject fields{{"attempts", static_cast<qint64>(results->size())},
                             {"file", QString::fromStdString(o.queueFile)}};
    const std::string line = "wrote the " + std::to_string(results->size()) +
                             " attempts of the queue to " +
                             (toStdout ? std::string("standard output") : o.queueFile);
    if (toStdout)
        progress.Step("exported", line, fields, Weight::Result);  // stdout holds the CSV
    else
        progress.Result(line, fields);
    return cli_status::kConfigured;
}

const char* RequeueWords(RequeueOutcome::Kind kind) {
    using Kind = RequeueOutcome::Kind;
    switch (kind) {
        case Kind::Requeued:
            return "requeued";
        case Kind::AlreadyPending:
            return "pending already";
        case Kind::InHand:
            return "refused: a station has it in hand";
        case Kind::Configured:
            return "refused: it is configured";
        case Kind::NoSuchRow:
            return "refused: the queue has no such row";
        case Kind::DeviceTaken:
            return "refused: its device is configured or bound on another row now";
    }
    return "";
}

int Requeue(const CliOptions& o, PgConnection& connection, Progress& progress) {
    auto outcomes = RequeueRows(connection, o.requeueRows);
    if (!outcomes)
        return Failed(progress, "cannot put the rows back: " + outcomes.error().message);
    bool refused = false;
    for (const RequeueOutcome& outcome : outcomes.value()) {
        using Kind = RequeueOutcome::Kind;
        refused =
            refused || (outcome.kind != Kind::Requeued && outcome.kind != Kind::AlreadyPending);
    }
    for (const RequeueOutcome& outcome : outcomes.value()) {
        std::string words = RequeueWords(outcome.kind);
        if (refused && outcome.kind == RequeueOutcome::Kind::Requeued)
            words = "not requeued: another row was refused, and a requeue is all or nothing";
        progress.Result("row " + std::to_string(outcome.row) + ": " + words,
                        {{"row", static_cast<qint64>(outcome.row)},
                         {"outcome", QString::fromStdString(words)}});
    }
    return refused ? cli_status::kFailed : cli_status::kConfigured;
}

}  // namespace

void WarnOfConninfoPassword(const std::string& conninfo, Progress& progress) {
    std::vector<std::string> passwords = ConninfoPasswords(conninfo);
    if (passwords.empty())
        return;
    for (std::string& password : passwords)
        WipeSecret(password);
    progress.Step("warning",
                  "warning: the CONNINFO holds a password, which every user of this machine can "
                  "read in the process list while the program runs; keep it in a password file "
                  "instead (PGPASSFILE, or ~/.pgpass)",
                  {}, Weight::Result);
}

int RunQueueCommand(const CliOptions& o) {
    Progress progress(o.json);
    std::string conninfo = o.queueConninfo;
    struct Wipe {
        std::string& text;
        ~Wipe() { WipeSecret(text); }
    } wipe{conninfo};
    WarnOfConninfoPassword(conninfo, progress);
    if (o.queueAction == Action::Init)
        return Init(o, conninfo, progress);
    auto connection = OpenQueue(conninfo);
    if (!connection)
        return Failed(progress, "cannot use the queue: " + connection.error().message);
    switch (o.queueAction) {
        case Action::Import:
            return Import(o, connection.value(), progress);
        case Action::Status:
            return Status(o, connection.value(), progress);
        case Action::Export:
            return Export(o, connection.value(), progress);
        case Action::Requeue:
            return Requeue(o, connection.value(), progress);
        case Action::Init:
            break;
    }
    return cli_status::kFailed;
}
