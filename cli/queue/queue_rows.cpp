#include "cli/queue/queue_rows.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <set>
#include <thread>
#include <variant>

#include "base/secret_memory.h"
#include "cli/interrupts.h"
#include "cli/job_input.h"
#include "cli/queue/queue_log.h"
#include "queue/queue_station.h"

namespace {

using Weight = Progress::Weight;
using Clock = std::chrono::steady_clock;

// A claim that meets the device's own row locked by another claim tries again this often
// before the port looks for the device again later.
constexpr int kBusyTries = 5;
constexpr auto kBusyPause = std::chrono::milliseconds(50);
// A row that cannot be sent as it is (not one an import lets in) fails with this cause.
constexpr const char* kBadRow = "bad-row";

std::string RowWords(long long row, int attempt) {
    return "row " + std::to_string(row) +
           (attempt > 1 ? " (attempt " + std::to_string(attempt) + ")" : "");
}

}  // namespace

QueueRows::QueueRows(std::string conninfo, std::string station, Progress& progress)
    : m_conninfo(std::move(conninfo)), m_station(std::move(station)), m_progress(progress) {}

QueueRows::~QueueRows() {
    WipeSecret(m_conninfo);
}

bool QueueRows::Open(std::string* error) {
    auto opened = OpenQueue(m_conninfo);
    if (!opened) {
        *error = "cannot use the queue: " + opened.error().message;
        return false;
    }
    auto settings = SettingsOfQueue(opened.value());
    if (!settings) {
        *error = "cannot read the queue's settings: " + settings.error().message;
        return false;
    }
    m_settings = settings.value();
    m_where = opened->Where();
    m_connection.emplace(std::move(opened.value()));
    RefreshPending();
    return true;
}

int QueueRows::Left() const {
    return static_cast<int>(std::clamp<long long>(m_pending, 0, INT_MAX));
}

void QueueRows::Lost(const QueueError& error) {
    m_connection.reset();
    m_nextConnect = Clock::now() + m_reconnectPause;
    if (m_toldLost)
        return;
    m_toldLost = true;
    m_progress.Step("queue-lost",
                    "the queue cannot be reached: " + error.message +
                        "; the devices in hand finish, their results are kept and go to the "
                        "queue when it is back",
                    {{"error", QString::fromStdString(error.message)}}, Weight::Result);
}

bool QueueRows::Reconnect() {
    if (Connected())
        return true;
    if (Clock::now() < m_nextConnect)
        return false;
    auto opened = OpenQueue(m_conninfo);
    if (!opened) {
        m_nextConnect = Clock::now() + m_reconnectPause;
        return false;
    }
    m_connection.emplace(std::move(opened.value()));
    // The rows in hand beat at once: another station may sweep them soon.
    if (auto beat = Heartbeat(*m_connection, m_station); !beat) {
        Lost(beat.error());
        return false;
    }
    if (m_toldLost)
        m_progress.Step("queue-back",
                        "the queue is back: " + std::to_string(m_unwritten.size()) +
                            " kept results go to it now",
                        {{"kept", static_cast<qint64>(m_unwritten.size())}}, Weight::Result);
    m_toldLost = false;
    return true;
}

bool QueueRows::Flush() {
    while (!m_unwritten.empty()) {
        if (!Reconnect())
            return false;
        const QueueResult& result = m_unwritten.front();
        auto written = RecordResult(*m_connection, result);
        if (!written && written.error().kind == QueueError::Kind::Connection) {
            Lost(written.error());
            return false;
        }
        const std::string what = RowWords(result.row, result.attempt);
        if (!written) {
            m_progress.Step(
                "queue-refused",
                "the queue refused the result of " + what + ": " + written.error().message +
                    "; it stays in the results log",
                {{"result", QString::fromStdString(result.cause)}, {"attempt", result.attempt}},
                Weight::Result);
        } else if (written.value() == Recorded::Superseded ||
                   written.value() == Recorded::DeviceTaken ||
                   written.value() == Recorded::UnknownAttempt) {
            const char* why = written.value() == Recorded::Superseded
                                  ? "kept as history: the row had moved on (put back, or ended)"
                              : written.value() == Recorded::DeviceTaken
                                  ? "kept as history: the device is configured on another row"
                                  : "the queue has no such attempt of the row";
            m_progress.Step(
                "queue-superseded", "the result of " + what + " (" + result.cause + ") is " + why,
                {{"result", QString::fromStdString(result.cause)}, {"attempt", result.attempt}},
                Weight::Result);
        }
        m_unwritten.pop_front();
    }
    return true;
}

void QueueRows::RefreshPending() {
    if (!Connected())
        return;
    auto left = PendingLeft(*m_connection);
    if (!left) {
        if (left.error().kind == QueueError::Kind::Connection)
            Lost(left.error());
        return;
    }
    m_pending = left.value();
}

void QueueRows::OnTick() {
    if (!Reconnect())
        return;
    if (!Flush())
        return;
    if (auto beat = Heartbeat(*m_connection, m_station); !beat) {
        if (beat.error().kind == QueueError::Kind::Connection)
            Lost(beat.error());
        return;
    }
    auto swept = SweepSilent(*m_connection);
    if (!swept) {
        if (swept.error().kind == QueueError::Kind::Connection)
            Lost(swept.error());
        return;
    }
    for (const long long row : swept.value())
        m_progress.Step("needs-check",
                        "row " + std::to_string(row) +
                            " of the queue needs a check: its station stopped beating (the "
                            "device may be half-configured)",
                        {{"queue_row", static_cast<qint64>(row)}}, Weight::Result);
    RefreshPending();
}

void QueueRows::Schedule(PeriodicTasks& tasks) {
    const int every = std::clamp(m_settings.silentAfter * 1000 / 4, 250, 5000);
    tasks.Add(std::chrono::milliseconds(every), [this] { OnTick(); });
}

std::optional<SourceRow> QueueRows::RowOf(ClaimedRow& claimed, std::string* why) {
    QueueRow& row = claimed.row;
    JobInput input{row.mode, row.user, row.password, row.ip, row.mask, row.gateway};
    WipeSecret(row.password);
    auto checked = CheckJobInput(input);
    WipeSecret(input.password);
    if (auto* refusal = std::get_if<InputRefusal>(&checked)) {
        *why = std::string(FieldName(refusal->field)) + " " + refusal->problem;
        return std::nullopt;
    }
    SourceRow source;
    source.number = static_cast<int>(row.row);
    source.job = std::move(std::get<CheckedJob>(checked));
    source.user = row.user;
    source.mac = row.mac;
    source.label = row.label;
    source.firstAttempt = claimed.attempt;
    return source;
}

std::string QueueRows::HolderNote(const DeviceHolder& holder) const {
    const std::string row = "row " + std::to_string(holder.row) + " of the queue";
    const std::string where = "station " + holder.station + ", port " + holder.port;
    if (holder.state == "configured")
        return "on " + row + " (" + where + "), as the queue says";
    if (holder.state == "claimed")
        return "it is in hand on " + where + " (" + row + ")";
    if (holder.state == "needs-check")
        return "its " + row + " needs a check (" + where + " stopped beating)";
    if (holder.state == "failed")
        return "its own " + row + " failed" +
               (holder.cause.empty() ? "" : " (" + holder.cause + ")");
    return "the queue gives it no row (" + row + ", " + holder.state + ")";
}

RowSource::Claim QueueRows::ClaimFor(const std::string& mac, const std::string& port) {
    // Rows whose final result came are no longer the loop's.
    for (const long long ended : m_ended)
        m_rows.erase(ended);
    m_ended.clear();
    if (mac.empty())
        return {Claim::Kind::Held, nullptr,
                "its MAC address is unknown, and the queue gives rows by the device's MAC"};
    if (!Reconnect())
        return {Claim::Kind::Unavailable, nullptr, "the queue cannot be reached"};
    // The results of earlier devices go first: the queue then knows of their rows.
    if (!Flush())
        return {Claim::Kind::Unavailable, nullptr, "the queue cannot be reached"};
    for (int busy = 0;;) {
        auto claim = ClaimRow(*m_connection, m_station, QueuePortName(port), mac);
        if (!claim) {
            if (claim.error().kind == QueueError::Kind::Connection) {
                Lost(claim.error());
                return {Claim::Kind::Unavailable, nullptr, "the queue cannot be reached"};
            }
            return {Claim::Kind::Unavailable, nullptr,
                    "the queue refused the claim: " + claim.error().message};
        }
        switch (claim->kind) {
            case ::Claim::Kind::Claimed: {
                std::string why;
                std::optional<SourceRow> row = RowOf(claim->claimed, &why);
                if (!row) {
                    const QueueRow& bad = claim->claimed.row;
                    m_progress.Step("queue-bad-row",
                                    "row " + std::to_string(bad.row) +
                                        " of the queue cannot be sent to a device (" + why +
                                        "): it fails as " + kBadRow,
                                    {{"queue_row", static_cast<qint64>(bad.row)}}, Weight::Result);
                    m_unwritten.push_back(
                        QueueResult{bad.row, claim->claimed.attempt, RecordKind::Failed, kBadRow,
                                    m_station, QueuePortName(port), mac, "", LocalTimeStamp()});
                    if (!Flush())
                        return {Claim::Kind::Unavailable, nullptr, "the queue cannot be reached"};
                    continue;
                }
                const long long number = claim->claimed.row.row;
                auto& held = m_rows[number] = std::make_unique<SourceRow>(std::move(*row));
                RefreshPending();
                return {Claim::Kind::Row, held.get()};
            }
            case ::Claim::Kind::NoneLeft:
                RefreshPending();
                return {Claim::Kind::NoRow};
            case ::Claim::Kind::Taken:
                if (claim->holder.state == "configured")
                    return {Claim::Kind::Configured, nullptr, HolderNote(claim->holder)};
                return {Claim::Kind::Held, nullptr, HolderNote(claim->holder)};
            case ::Claim::Kind::Busy:
                if (++busy < kBusyTries) {
                    std::this_thread::sleep_for(kBusyPause);
                    continue;
                }
                return {Claim::Kind::Unavailable, nullptr,
                        "its row is being claimed elsewhere this moment"};
        }
    }
}

void QueueRows::Record(const SourceRow& row, const ResultRecord& attempt, bool final) {
    const RecordKind kind = !final                           ? RecordKind::Retry
                            : attempt.result == "configured" ? RecordKind::Configured
                                                             : RecordKind::Failed;
    m_unwritten.push_back(QueueResult{row.number, attempt.attempt, kind, attempt.result, m_station,
                                      QueuePortName(attempt.port), attempt.mac, attempt.address,
                                      attempt.time.empty() ? LocalTimeStamp() : attempt.time});
    if (final)
        m_ended.push_back(row.number);
    Flush();
    if (final)
        RefreshPending();
}

bool QueueRows::WriteLogAgain(std::string_view logText, std::string* error) {
    auto attempts = AttemptsInLog(logText);
    if (auto* why = std::get_if<std::string>(&attempts)) {
        *error = *why;
        return false;
    }
    // A row whose final result the queue has is neither in hand nor waiting for a check: only
    // the rows it still holds for this station may lack a result of the log's.
    auto held = RowsHeldBy(*m_connection, m_station);
    if (!held) {
        *error = "cannot ask the queue for the station's rows: " + held.error().message;
        return false;
    }
    const std::set<long long> owed(held->begin(), held->end());
    for (QueueResult& result : std::get<std::vector<QueueResult>>(attempts)) {
        if (owed.count(result.row) && result.station == m_station)
            m_unwritten.push_back(std::move(result));
    }
    Flush();
    return true;
}

bool QueueRows::Drain(const std::string& logPath) {
    if (Flush())
        return true;
    m_progress.Step("queue-wait",
                    "waiting for the queue to take " + std::to_string(m_unwritten.size()) +
                        " results (an interrupt leaves them in " + logPath +
                        ", for the station's next start)",
                    {{"kept", static_cast<qint64>(m_unwritten.size())}}, Weight::Result);
    while (!StopAsked()) {
        const timespec second{1, 0};
        nanosleep(&second, nullptr);  // a signal ends it early
        if (Flush())
            return true;
    }
    m_progress.Step("queue-kept",
                    std::to_string(m_unwritten.size()) + " results did not reach the queue; " +
                        logPath +
                        " keeps them, and the station writes them at its next start "
                        "with that log",
                    {{"kept", static_cast<qint64>(m_unwritten.size())},
                     {"log", QString::fromStdString(logPath)}},
                    Weight::Result);
    return false;
}
