/*
 * Runs the station's side of the queue by calling the SQL functions of the schema tarnvex_queue
 * and turning their rows and answer words into typed outcomes. A station opens the queue, claims a
 * row for a device, keeps beating while it works, and records the attempt under the row number and
 * attempt number that the claim gave it. No state is kept here between calls: it lives in the
 * database, and the caller hands in the connection. Input that can be judged locally is refused as
 * Invalid before a statement is sent, and a database error goes back to the caller as it came.
 */
#include "queue/queue_station.h"

#include <cctype>

#include "base/mac_address.h"
#include "queue/queue_schema.h"

namespace {

QueueError Invalid(std::string what) {
    return QueueError{QueueError::Kind::Invalid, "", std::move(what)};
}

// Accepts a lowercase letter followed by lowercase letters or hyphens: "needs-check" passes, while
// "", "-check", "Timeout" and "error2" do not. The casts matter because std::islower is undefined
// for a negative char, which a byte above 127 can be.
bool IsCauseWord(const std::string& cause) {
    if (cause.empty() || !std::islower(static_cast<unsigned char>(cause[0])))
        return false;
    for (const char c : cause)
        if (!std::islower(static_cast<unsigned char>(c)) && c != '-')
            return false;
    return true;
}

// Expects `mac` already normalised. A device without a holder is no error: it gives a default
// DeviceHolder, and Refused looks for row 0 to recognise it.
Outcome<DeviceHolder> HolderOf(PgConnection& connection, const std::string& mac) {
    auto holder = connection.Exec(
        "SELECT row_id, state, station, port, cause FROM tarnvex_queue.holder($1)", {mac});
    if (!holder)
        return holder.error();
    if (holder->Rows() == 0)
        return DeviceHolder{};
    return DeviceHolder{holder->Number(0, 0), holder->Text(0, 1), holder->Text(0, 2),
                        holder->Text(0, 3), holder->Text(0, 4)};
}

// The device's row is not pending, or another row has the device.
Outcome<Claim> Refused(PgConnection& connection, const std::string& mac) {
    // This is a second statement, run after the claim has ended, so another session may have
    // changed the row in between. That is why finding no holder counts as Busy and not as an
    // error.
    auto holder = HolderOf(connection, mac);
    if (!holder)
        return holder.error();
    Claim claim;
    claim.holder = holder.value();
    // Pending: its own row, locked by a claim that has not ended yet (or was just put back).
    claim.kind =
        holder->state == "pending" || holder->row == 0 ? Claim::Kind::Busy : Claim::Kind::Taken;
    return claim;
}

}  // namespace

const char* RecordKindName(RecordKind kind) {
    switch (kind) {
        case RecordKind::Configured:
            return "configured";
        case RecordKind::Failed:
            return "failed";
        case RecordKind::Retry:
            return "retry";
        case RecordKind::Release:
            return "release";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // that check enum switches can warn when a new kind lacks its word.
    return "failed";
}

Outcome<PgConnection> OpenQueue(const std::string& conninfo) {
    auto connection = PgConnection::Open(conninfo);
    if (!connection)
        return connection.error();
    // Checked before the connection is handed out, so a caller never gets one to a queue whose
    // version was refused.
    if (auto version = CheckQueueVersion(connection.value()); !version)
        return version.error();
    return connection;
}

Outcome<Claim> ClaimRow(PgConnection& connection, const std::string& station,
                        const std::string& port, const std::string& mac) {
    // The normalised form is used from here on, for the claim as for the holder lookups, so that
    // one device written in two ways is still looked up as one.
    const std::optional<std::string> device = NormalisedMac(mac);
    if (!device)
        return Invalid("a claim needs the device's MAC address");
    if (station.empty() || port.empty())
        return Invalid("a claim needs a station and a port");
    // One statement is one transaction: claim() locks, checks and takes the row in it.
    auto claimed = connection.Exec(
        "SELECT outcome, row_id, attempt, file_row, mode, pppoe_user, password, ip, mask,"
        " gateway, mac, label FROM tarnvex_queue.claim($1, $2, $3)",
        {station, port, *device});
    if (!claimed) {
        // Only a conflict on this one constraint means that the device is held elsewhere; any
        // other conflict is returned as an error.
        if (claimed.error().kind == QueueError::Kind::Conflict &&
            claimed.error().constraint == "rows_device_once")
            return Refused(connection, *device);
        return claimed.error();
    }
    const std::string outcome = claimed->Rows() == 1 ? claimed->Text(0, 0) : "none";
    if (outcome == "bound")
        return Refused(connection, *device);
    Claim claim;
    if (outcome != "claimed") {
        // Nothing left to give: still say so when the device has a row already.
        auto holder = HolderOf(connection, *device);
        if (!holder)
            return holder.error();
        // A holder in any other state, such as "pending", or no holder at all leaves the claim
        // with its default kind and no holder filled in.
        const std::string& state = holder->state;
        if (state == "claimed" || state == "configured" || state == "needs-check") {
            claim.kind = Claim::Kind::Taken;
            claim.holder = holder.value();
        }
        return claim;
    }
    claim.kind = Claim::Kind::Claimed;
    QueueRow& row = claim.claimed.row;
    PgResult& r = claimed.value();
    // The column numbers follow the SELECT list above, from outcome at 0 to label at 11; a column
    // added or moved there shifts them here.
    row.row = r.Number(0, 1);
    claim.claimed.attempt = static_cast<int>(r.Number(0, 2));
    row.fileRow = static_cast<int>(r.Number(0, 3));
    row.mode = r.Text(0, 4);
    row.user = r.Text(0, 5);
    row.password = r.Text(0, 6);
    // Must follow the read of column 6: it clears the result's own copy of the password, leaving
    // the one in row.password.
    r.WipeCell(0, 6);
    row.ip = r.Text(0, 7);
    row.mask = r.Text(0, 8);
    row.gateway = r.Text(0, 9);
    row.mac = r.Text(0, 10);
    row.label = r.Text(0, 11);
    return claim;
}

Outcome<Recorded> RecordResult(PgConnection& connection, const QueueResult& result) {
    if (!IsCauseWord(result.cause))
        return Invalid("a result needs its cause word");
    // Refuses a mismatch both ways: Failed with the cause "configured", and Configured with a
    // cause such as "timeout".
    if ((result.kind == RecordKind::Configured) != (result.cause == "configured"))
        return Invalid("only a configured result has the cause \"configured\"");
    if (result.station.empty() || result.port.empty() || result.time.empty())
        return Invalid("a result needs its station, port and time");
    // An empty address is allowed and is sent on as an empty string; one that is present must
    // normalise.
    std::string mac = result.mac;
    if (!mac.empty()) {
        const std::optional<std::string> device = NormalisedMac(mac);
        if (!device)
            return Invalid("the result's MAC address is not six pairs of hex digits");
        mac = *device;
    }
    // All nine parameters are strings, so the compiler would not notice two of them swapped; their
    // order must match that of record().
    auto recorded = connection.Exec(
        "SELECT tarnvex_queue.record($1, $2, $3, $4, $5, $6, $7, $8, $9)",
        {std::to_string(result.row), std::to_string(result.attempt), result.station,
         RecordKindName(result.kind), result.cause, result.port, mac, result.address, result.time});
    if (!recorded)
        return recorded.error();
    const std::string word = recorded->Text(0, 0);
    if (word == "recorded")
        return Recorded::Written;
    if (word == "already")
        return Recorded::AlreadyWritten;
    if (word == "superseded")
        return Recorded::Superseded;
    if (word == "device-taken")
        return Recorded::DeviceTaken;
    // Any word not matched above ends here too, so a new answer from record() needs its own test
    // before this line.
    return Recorded::UnknownAttempt;
}

Outcome<QueueSettings> SettingsOfQueue(PgConnection& connection) {
    auto settings = connection.Exec("SELECT queue_id, silent_after FROM tarnvex_queue.settings()");
    if (!settings)
        return settings.error();
    // A missing settings row is reported with the same kind as a version mismatch.
    if (settings->Rows() != 1)
        return QueueError{QueueError::Kind::Version, "", "the queue has no settings row"};
    return QueueSettings{settings->Text(0, 0), static_cast<int>(settings->Number(0, 1))};
}

Outcome<int> Heartbeat(PgConnection& connection, const std::string& station) {
    auto beaten = connection.Exec("SELECT tarnvex_queue.heartbeat($1)", {station});
    if (!beaten)
        return beaten.error();
    return static_cast<int>(beaten->Number(0, 0));
}

Outcome<std::vector<long long>> SweepSilent(PgConnection& connection) {
    // sweep() yields one id per row, sorted here so that the caller gets them ascending; no rows
    // give an empty vector.
    auto swept = connection.Exec("SELECT id FROM tarnvex_queue.sweep() AS id ORDER BY id");
    if (!swept)
        return swept.error();
    std::vector<long long> rows;
    for (int i = 0; i < swept->Rows(); ++i)
        rows.push_back(swept->Number(i, 0));
    return rows;
}

Outcome<std::vector<long long>> RowsHeldBy(PgConnection& connection, const std::string& station) {
    // The ids keep the order in which held() yields them, as nothing is sorted here.
    auto held = connection.Exec("SELECT id FROM tarnvex_queue.held($1) AS id", {station});
    if (!held)
        return held.error();
    std::vector<long long> rows;
    for (int i = 0; i < held->Rows(); ++i)
        rows.push_back(held->Number(i, 0));
    return rows;
}

Outcome<long long> PendingLeft(PgConnection& connection) {
    auto left = connection.Exec("SELECT tarnvex_queue.pending_left()");
    if (!left)
        return left.error();
    return left->Number(0, 0);
}
