/*
 * Checks a file's rows in memory, then stores the import's own line and each row with its password
 * in one transaction. Faults that the file alone can show are found before anything is sent;
 * clashes with what the queue already holds are left to its unique rules and turned into messages
 * here. The import's line goes first, because its unique digest stops a repeated file before any
 * row is added and its id is needed by the rows.
 */
#include "queue/queue_import.h"

#include <QCryptographicHash>
#include <set>

#include "base/mac_address.h"

namespace {

std::string RowName(const QueueRow& row) {
    return "row " + std::to_string(row.fileRow);
}

// The server logs no values of this transaction's statements, whatever its log_statement
// says, where the role may say so (a superuser, or one granted SET on the parameters).
Outcome<Done> KeepValuesOutOfServerLog(PgConnection& connection) {
    // Asks before setting, because a refused SET would abort the transaction and the import with
    // it. Both privileges are needed; without them the import goes on under the server's own
    // settings.
    auto allowed = connection.Exec(
        "SELECT has_parameter_privilege('log_parameter_max_length', 'SET')"
        " AND has_parameter_privilege('log_parameter_max_length_on_error', 'SET')");
    if (!allowed)
        return allowed.error();
    if (allowed->Text(0, 0) != "t")
        return Done{};
    // SET LOCAL lasts until the transaction ends, so this must run after Begin and before the
    // first statement that carries a password.
    for (const char* statement : {"SET LOCAL log_parameter_max_length = 0",
                                  "SET LOCAL log_parameter_max_length_on_error = 0"})
        if (auto set = connection.Exec(statement); !set)
            return set.error();
    return Done{};
}

// Call it only after the failed transaction is rolled back, since an aborted one would refuse the
// lookup. If the lookup fails or finds nothing, the message just lacks its last part, such as "
// (row 41 of the queue, pending)".
QueueError ConflictOfRow(PgConnection& connection, const QueueRow& row, const std::string& mac) {
    std::string where;
    auto holder = connection.Exec("SELECT row_id, state FROM tarnvex_queue.holder($1)", {mac});
    if (holder && holder->Rows() == 1)
        where = " (row " + holder->Text(0, 0) + " of the queue, " + holder->Text(0, 1) + ")";
    return QueueError{QueueError::Kind::Conflict, "23505",
                      RowName(row) + ": the MAC " + mac +
                          " is already bound to or configured on another row" + where,
                      "rows_device_once"};
}

}  // namespace

std::string FileDigest(std::string_view text) {
    // The exact bytes are hashed, so a file that differs only in its line endings counts as
    // another file.
    return QCryptographicHash::hash(
               QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::optional<std::string> RowsProblem(const std::vector<QueueRow>& rows) {
    if (rows.empty())
        return "the file has no rows";
    std::set<std::string> macs;
    std::set<int> numbers;
    for (const QueueRow& row : rows) {
        // insert() reports false for a number seen before, so rows numbered 1, 2, 2 stop at the
        // third. The table's UNIQUE (import_id, file_row) relies on the same rule.
        if (row.fileRow < 1 || !numbers.insert(row.fileRow).second)
            return RowName(row) + ": the row's number is not unique in the file";
        if (row.mode != "dhcp" && row.mode != "pppoe" && row.mode != "static")
            return RowName(row) + ": the mode is not dhcp, pppoe or static";
        if (row.mac.empty())
            continue;
        const std::optional<std::string> mac = NormalisedMac(row.mac);
        if (!mac)
            return RowName(row) + ": the MAC address is not six pairs of hex digits";
        // The normalised forms are compared, so two spellings of one address still clash. Rows
        // without a MAC were skipped above and may be as many as the file likes.
        if (!macs.insert(*mac).second)
            return RowName(row) + ": the MAC " + *mac + " is bound to another row of the file";
    }
    return std::nullopt;
}

Outcome<ImportDone> ImportRows(PgConnection& connection, const ImportSource& source,
                               const std::vector<QueueRow>& rows) {
    if (auto problem = RowsProblem(rows))
        return QueueError{QueueError::Kind::Invalid, "", *problem};
    if (source.digest.empty())
        return QueueError{QueueError::Kind::Invalid, "", "the import has no digest of its file"};
    auto transaction = PgTransaction::Begin(connection);
    if (!transaction)
        return transaction.error();
    if (auto quiet = KeepValuesOutOfServerLog(connection); !quiet)
        return quiet.error();
    // On a repeat, DO NOTHING returns no row instead of raising an error, so the transaction stays
    // usable for the query that names the earlier import. If another import of the same digest is
    // still open, this waits for it to end.
    auto import = connection.Exec(
        "INSERT INTO tarnvex_queue.imports (name, digest, row_count) VALUES ($1, $2, $3)"
        " ON CONFLICT (digest) DO NOTHING RETURNING id",
        {source.name, source.digest, std::to_string(rows.size())});
    if (!import)
        return import.error();
    if (import->Rows() == 0) {
        auto before = connection.Exec(
            "SELECT id, name FROM tarnvex_queue.imports WHERE digest = $1", {source.digest});
        std::string which = before && before->Rows() == 1
                                ? " (import " + before->Text(0, 0) + ", " + before->Text(0, 1) + ")"
                                : "";
        // The SQLSTATE is empty because the server raised no error; the constraint name tells this
        // Conflict from that of a device already taken.
        return QueueError{QueueError::Kind::Conflict, "", "these rows were imported before" + which,
                          "imports_digest_key"};
    }
    ImportDone done;
    done.import = import->Number(0, 0);
    const std::string importId = std::to_string(done.import);
    for (const QueueRow& row : rows) {
        // Left without a value, this is stored as NULL, which the schema reads as a row for any
        // device. The table's CHECK takes only the lower-case colon form.
        std::optional<std::string> mac;
        if (!row.mac.empty())
            mac = NormalisedMac(row.mac);
        std::optional<std::string> password;
        if (!row.password.empty())
            password = row.password;
        // One statement adds the row and, when there is a password, its secret under the new id.
        // $8 fills both mac and device_mac, so a bound row enters the unique index while still
        // pending.
        auto added = connection.Exec(
            "WITH r AS (INSERT INTO tarnvex_queue.rows (import_id, file_row, mode, pppoe_user,"
            "  ip, mask, gateway, mac, device_mac, label)"
            "  VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8, $9) RETURNING id),"
            " s AS (INSERT INTO tarnvex_queue.secrets (row_id, password)"
            "  SELECT id, $10 FROM r WHERE $10::text IS NOT NULL)"
            " SELECT id FROM r",
            {importId, std::to_string(row.fileRow), row.mode, row.user, row.ip, row.mask,
             row.gateway, mac, row.label, password});
        if (!added) {
            // File numbers are already known to be unique, so a Conflict on a row with a MAC is
            // about its device. Anything else is returned as it came.
            if (added.error().kind != QueueError::Kind::Conflict || !mac)
                return added.error();
            transaction->Rollback();
            return ConflictOfRow(connection, row, *mac);
        }
        // Ids start at 1, so 0 means that no row was added yet. Another import may take numbers in
        // between: two rows can get 11 and 13, so the two ends do not give the count.
        if (!done.firstRow)
            done.firstRow = added->Number(0, 0);
        done.lastRow = added->Number(0, 0);
    }
    // Stations see none of the rows before this point, so no row can be claimed from a file that
    // is then refused.
    if (auto committed = transaction->Commit(); !committed)
        return committed.error();
    return done;
}
