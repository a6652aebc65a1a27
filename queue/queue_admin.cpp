/*
 * Sends the operator's statements straight to the queue's tables rather than through the schema's
 * SQL functions. A status reads its settings, counts and lists under one snapshot, while an export
 * is a single joined query. A requeue decides each row under that row's lock and commits only when
 * none was refused. Errors of the server end a call at once, except a unique conflict during a
 * requeue, which becomes that row's outcome.
 */
#include "queue/queue_admin.h"

#include <string>

#include "queue/queue_schema.h"

namespace {

// Serves both "claimed" and "needs-check", since sweep() changes only the state and leaves the
// station, port and times that claim() wrote. The fields are read by position, so the SELECT list
// and the indexes below must change together.
Outcome<std::vector<HeldRow>> HeldRows(PgConnection& connection, const char* state) {
    auto held = connection.Exec(
        "SELECT id, station, port, device_mac, attempt, extract(epoch FROM claimed_at)::bigint,"
        " extract(epoch FROM beat_at)::bigint FROM tarnvex_queue.rows WHERE state = $1"
        " ORDER BY station, port, id",
        {state});
    if (!held)
        return held.error();
    std::vector<HeldRow> rows;
    for (int i = 0; i < held->Rows(); ++i)
        rows.push_back(HeldRow{held->Number(i, 0), held->Text(i, 1), held->Text(i, 2),
                               held->Text(i, 3), static_cast<int>(held->Number(i, 4)),
                               held->Number(i, 5), held->Number(i, 6)});
    return rows;
}

}  // namespace

Outcome<QueueStatus> StatusOfQueue(PgConnection& connection) {
    // One snapshot for every count and list.
    if (auto snapshot = connection.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        !snapshot)
        return snapshot.error();
    // Ends the snapshot on every return below, early errors included. It is declared after BEGIN
    // has succeeded, so a failed BEGIN sends no ROLLBACK. The caller must not have a transaction
    // open, because this ROLLBACK would end it.
    struct End {
        PgConnection& connection;
        ~End() { (void)connection.Exec("ROLLBACK"); }
    } end{connection};
    QueueStatus status;
    auto silent = connection.Exec("SELECT silent_after FROM tarnvex_queue.meta");
    if (!silent)
        return silent.error();
    if (silent->Rows() == 1)
        status.silentAfter = static_cast<int>(silent->Number(0, 0));
    // Grouping by cause can split one state over several lines, because a released row returns to
    // pending with its cause kept. Pending lines of 5 without a cause and 2 with one must add up
    // to 7, hence += below.
    auto counts = connection.Exec(
        "SELECT state, coalesce(cause, ''), count(*) FROM tarnvex_queue.rows"
        " WHERE state IN ('pending', 'configured', 'failed') GROUP BY state, cause");
    if (!counts)
        return counts.error();
    for (int i = 0; i < counts->Rows(); ++i) {
        const std::string state = counts->Text(i, 0);
        const long long n = counts->Number(i, 2);
        if (state == "pending")
            status.pending += n;
        else if (state == "configured")
            status.configured += n;
        else
            status.failedByCause[counts->Text(i, 1)] += n;
    }
    auto inHand = HeldRows(connection, "claimed");
    if (!inHand)
        return inHand.error();
    status.inHand = std::move(inHand.value());
    auto needsCheck = HeldRows(connection, "needs-check");
    if (!needsCheck)
        return needsCheck.error();
    status.needsCheck = std::move(needsCheck.value());
    return status;
}

Outcome<Done> SetSilentAfter(PgConnection& connection, int seconds) {
    // The table's CHECK guards the range too, but a refusal here is Invalid with a readable
    // message, and nothing is sent.
    if (seconds < kMinSilentAfter || seconds > kMaxSilentAfter)
        return QueueError{QueueError::Kind::Invalid, "",
                          "the silent time is " + std::to_string(kMinSilentAfter) + " to " +
                              std::to_string(kMaxSilentAfter) + " seconds"};
    // No WHERE is needed: the key of meta can only be true, so there is at most one row. sweep()
    // reads the value at each run, so a change also applies to rows already claimed: after raising
    // 60 to 120, a row silent for 90 seconds is left alone.
    auto set = connection.Exec("UPDATE tarnvex_queue.meta SET silent_after = $1",
                               {std::to_string(seconds)});
    if (!set)
        return set.error();
    return Done{};
}

Outcome<std::vector<ExportedResult>> ExportResults(PgConnection& connection) {
    // recorded_at is the start time of the writing transaction, so attempts can tie; row and
    // attempt then keep the order repeatable. The mode, addresses and label come from the row as
    // it is now, the rest from the attempt.
    auto lines = connection.Exec(
        "SELECT a.at, a.row_id, a.mac, a.address, r.mode, r.pppoe_user, r.ip, r.mask,"
        " r.gateway, a.cause, a.port, a.station, a.attempt, r.label, r.file_row"
        " FROM tarnvex_queue.attempts a JOIN tarnvex_queue.rows r ON r.id = a.row_id"
        " ORDER BY a.recorded_at, a.row_id, a.attempt");
    if (!lines)
        return lines.error();
    std::vector<ExportedResult> results;
    results.reserve(static_cast<size_t>(lines->Rows()));
    for (int i = 0; i < lines->Rows(); ++i) {
        const PgResult& l = lines.value();
        results.push_back(ExportedResult{
            l.Text(i, 0), l.Number(i, 1), l.Text(i, 2), l.Text(i, 3), l.Text(i, 4), l.Text(i, 5),
            l.Text(i, 6), l.Text(i, 7), l.Text(i, 8), l.Text(i, 9), l.Text(i, 10), l.Text(i, 11),
            static_cast<int>(l.Number(i, 12)), l.Text(i, 13), static_cast<int>(l.Number(i, 14))});
    }
    return results;
}

Outcome<std::vector<RequeueOutcome>> RequeueRows(PgConnection& connection,
                                                 const std::vector<long long>& rows) {
    auto transaction = PgTransaction::Begin(connection);
    if (!transaction)
        return transaction.error();
    // Outcomes follow the order of `rows`. In a refused batch, Requeued means only that the row
    // could have gone back: with a failed row 4 and a configured row 5, the outcomes are Requeued
    // and Configured, and row 4 stays failed.
    std::vector<RequeueOutcome> outcomes;
    bool refused = false;
    for (const long long row : rows) {
        using Kind = RequeueOutcome::Kind;
        const std::string id = std::to_string(row);
        // The lock keeps a station's claim or result from changing the state between this read and
        // the update. An id given twice reads its own change the second time, so it is
        // AlreadyPending and refuses nothing.
        auto state =
            connection.Exec("SELECT state FROM tarnvex_queue.rows WHERE id = $1 FOR UPDATE", {id});
        if (!state)
            return state.error();
        // Failed and needs-check are the two states that fall through to Requeued. A state added
        // to the schema would do so too unless it gets a branch here.
        Kind kind = Kind::Requeued;
        if (state->Rows() == 0)
            kind = Kind::NoSuchRow;
        else if (state->Text(0, 0) == "pending")
            kind = Kind::AlreadyPending;
        else if (state->Text(0, 0) == "claimed")
            kind = Kind::InHand;
        else if (state->Text(0, 0) == "configured")
            kind = Kind::Configured;
        if (kind == Kind::Requeued) {
            // A bound row takes its MAC back into the unique index, where another open row
            // for that device may be now.
            if (auto saved = connection.Exec("SAVEPOINT requeue"); !saved)
                return saved.error();
            // An unbound row has no `mac`, so this frees the device it last had. The attempt
            // number stays: a row that failed at attempt 2 is claimed next as 3, which keeps the
            // keys of the attempts table distinct.
            auto put = connection.Exec(
                "UPDATE tarnvex_queue.rows SET state = 'pending', device_mac = mac,"
                " finished_at = NULL WHERE id = $1",
                {id});
            if (!put && put.error().kind != QueueError::Kind::Conflict)
                return put.error();
            if (!put) {
                kind = Kind::DeviceTaken;
                // After an error PostgreSQL refuses further statements until a rollback; going
                // back to the savepoint lets the remaining rows still be examined and reported.
                if (auto back = connection.Exec("ROLLBACK TO SAVEPOINT requeue"); !back)
                    return back.error();
            }
        }
        refused = refused || (kind != Kind::Requeued && kind != Kind::AlreadyPending);
        outcomes.push_back(RequeueOutcome{row, kind});
    }
    if (!refused)
        if (auto committed = transaction->Commit(); !committed)
            return committed.error();
    return outcomes;
}
