/*
 * Runs statements over libpq and turns its failures into QueueError values instead of exceptions.
 * PgConnection::Open collects the passwords before it connects and hands them to the connection,
 * which strips them from the error messages and descriptions it builds. Exec is the one path to
 * the server, also for BEGIN, COMMIT and ROLLBACK, and ErrorOf classifies what goes wrong there. A
 * PgTransaction only points to its connection, so the connection must outlive it and stay where it
 * is meanwhile.
 */
#include "queue/pg_session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/secret_memory.h"
#include "queue/conninfo_secrets.h"

namespace {

// One line: libpq ends its messages with a newline and may hold several lines.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Each line break and the indent after it become "; ", so "a\n\tb" reads "a; b". If nothing
    // but blanks follows, the replacement runs to the end of the text.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        // A hint on the next line comes indented by a tab.
        const size_t next = text.find_first_not_of("\t ", at + 1);
        text.replace(at, (next == std::string::npos ? text.size() : next) - at, "; ");
    }
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

// Takes the place of libpq's default processor, which prints the server's notices to stderr.
void IgnoreNotice(void*, const char*) {}

}  // namespace

// 42501 is a missing privilege and 23505 a unique violation. Class 08 covers connection
// exceptions, and the 57P0x codes tell of a server shutting down, crashed or not yet accepting
// connections. An empty state falls through to Server.
QueueError::Kind KindOfSqlstate(std::string_view sqlstate) {
    if (sqlstate == "42501")
        return QueueError::Kind::Denied;
    if (sqlstate == "23505")
        return QueueError::Kind::Conflict;
    if (sqlstate.substr(0, 2) == "08" || sqlstate == "57P01" || sqlstate == "57P02" ||
        sqlstate == "57P03")
        return QueueError::Kind::Connection;
    return QueueError::Kind::Server;
}

// NULL comes back as an empty string, so a caller that must tell the two apart asks IsNull.
std::string PgResult::Text(int row, int column) const {
    const char* value = PQgetvalue(m_result.get(), row, column);
    return std::string(value, PQgetlength(m_result.get(), row, column));
}

long long PgResult::Number(int row, int column) const {
    return IsNull(row, column) ? 0
                               : std::strtoll(PQgetvalue(m_result.get(), row, column), nullptr, 10);
}

// Overwrites libpq's own buffer in place, so the cell cannot be read afterwards; strings that Text
// returned earlier are separate copies and keep the secret. explicit_bzero is used because a plain
// memset before a free may be optimized away.
void PgResult::WipeCell(int row, int column) {
    char* value = PQgetvalue(m_result.get(), row, column);
    const int length = PQgetlength(m_result.get(), row, column);
    if (value && length > 0)
        explicit_bzero(value, static_cast<size_t>(length));
}

Outcome<PgConnection> PgConnection::Open(const std::string& conninfo) {
    std::vector<std::string> secrets = ConninfoPasswords(conninfo);
    // libpq falls back on this variable when the words hold no password, so its value has to be
    // kept out of messages as well.
    if (const char* fromEnvironment = std::getenv("PGPASSWORD"))
        secrets.emplace_back(fromEnvironment);
    // dbname with expand_dbname takes a URI or key=value words, as PQconnectdb does, and what
    // they say overrides the keywords before it (the defaults); the sessions are named in
    // pg_stat_activity unless the words name them otherwise.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const PgConnectDefault& fallback : kConnectDefaults) {
        // A keyword passed here would beat the environment, so the default is left out when its
        // variable is set: with PGCONNECT_TIMEOUT=3 the 10 is never passed. A variable set to
        // nothing counts as set.
        if (fallback.environment && std::getenv(fallback.environment))
            continue;
        keywords.push_back(fallback.keyword);
        values.push_back(fallback.value);
    }
    keywords.insert(keywords.end(), {"dbname", "fallback_application_name", nullptr});
    values.insert(values.end(), {conninfo.c_str(), "tarnvex-mini", nullptr});
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!conn)
        return QueueError{QueueError::Kind::Connection, "", "out of memory"};
    // A failed attempt still returns an object that must be finished. Its message belongs to that
    // object, so the text is copied into the error before PQfinish.
    if (PQstatus(conn) != CONNECTION_OK) {
        QueueError error{QueueError::Kind::Connection, "",
                         WithoutSecrets(OneLine(PQerrorMessage(conn)), secrets)};
        PQfinish(conn);
        return error;
    }
    PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
    return PgConnection(conn, std::move(secrets));
}

PgConnection::PgConnection(PgConnection&& other) noexcept
    : m_conn(std::move(other.m_conn)), m_secrets(std::move(other.m_secrets)) {
    other.m_secrets.clear();
}

PgConnection& PgConnection::operator=(PgConnection&& other) noexcept {
    // Assigning to itself would otherwise wipe the passwords the connection still needs for its
    // messages.
    if (this != &other) {
        // The old passwords are wiped first, since the vector's assignment would free them with
        // their text intact.
        for (std::string& secret : m_secrets)
            WipeSecret(secret);
        m_conn = std::move(other.m_conn);
        m_secrets = std::move(other.m_secrets);
        other.m_secrets.clear();
    }
    return *this;
}

PgConnection::~PgConnection() {
    for (std::string& secret : m_secrets)
        WipeSecret(secret);
}

std::string PgConnection::Where() const {
    if (!m_conn)
        return "no connection";
    const auto text = [](const char* value) { return std::string(value ? value : ""); };
    // A host that begins with '/' is a socket directory: "database d on the socket in /tmp as u",
    // against "database d on db1 port 5432 as u" over TCP.
    const std::string host = text(PQhost(m_conn.get()));
    std::string where = "database " + text(PQdb(m_conn.get())) + " on " +
                        (host.empty() || host[0] == '/' ? "the socket in " : "") + host;
    if (host.empty() || host[0] != '/')
        where += " port " + text(PQport(m_conn.get()));
    return WithoutSecrets(where + " as " + text(PQuser(m_conn.get())), m_secrets);
}

QueueError PgConnection::ErrorOf(const PGresult* result) const {
    QueueError error;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // The primary message alone: a DETAIL may quote the failing row.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    error.sqlstate = state ? state : "";
    // Without a result, or without a primary message in it, the connection's own last message is
    // used.
    error.message = primary ? primary : PQerrorMessage(m_conn.get());
    error.message = WithoutSecrets(OneLine(error.message), m_secrets);
    if (const char* constraint =
            result ? PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME) : nullptr)
        error.constraint = constraint;
    // A lost connection outranks the SQLSTATE, which may be empty or name something else by then.
    error.kind = PQstatus(m_conn.get()) != CONNECTION_OK ? QueueError::Kind::Connection
                                                         : KindOfSqlstate(error.sqlstate);
    return error;
}

Outcome<PgResult> PgConnection::Exec(std::string_view sql, const PgParams& params) {
    if (!m_conn)
        return QueueError{QueueError::Kind::Connection, "", "not connected"};
    std::vector<const char*> values;
    values.reserve(params.size());
    // The pointers refer to the strings in `params`, which outlive the call. A null pointer sends
    // SQL NULL, while an empty string stays an empty string.
    for (const auto& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    // A string_view need not end in a NUL, which PQexecParams requires.
    const std::string statement(sql);
    // With no types given the server infers them from the statement. The final 0 asks for results
    // as text, which Number relies on to parse digits.
    PGresult* raw = PQexecParams(m_conn.get(), statement.c_str(), static_cast<int>(values.size()),
                                 nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // ErrorOf copies what it needs out of the result, so it has to run before PQclear.
        QueueError error = ErrorOf(raw);
        PQclear(raw);
        return error;
    }
    return PgResult(raw);
}

Outcome<PgTransaction> PgTransaction::Begin(PgConnection& connection) {
    auto begun = connection.Exec("BEGIN");
    if (!begun)
        return begun.error();
    return PgTransaction(connection);
}

Outcome<Done> PgTransaction::Commit() {
    // Cleared before the statement is sent, so the destructor sends no ROLLBACK after a COMMIT,
    // whether it succeeded or not.
    m_open = false;
    auto committed = m_connection->Exec("COMMIT");
    if (!committed)
        return committed.error();
    // COMMIT of a transaction that a failed statement spoiled answers ROLLBACK, without an error.
    if (committed->Command() != "COMMIT")
        return QueueError{QueueError::Kind::Server, "", "the transaction was rolled back"};
    return Done{};
}

void PgTransaction::Rollback() {
    // Nothing is sent after a commit, an earlier rollback or a move, nor over a lost connection,
    // where the server ends the transaction itself. The outcome is dropped because the destructor
    // also comes through here and has nobody to report to.
    if (m_open && m_connection->Usable())
        (void)m_connection->Exec("ROLLBACK");
    m_open = false;
}

PgTransaction::~PgTransaction() {
    Rollback();
}
