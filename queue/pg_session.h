// libpq behind a small RAII layer: a connection, a statement's result and a transaction, each
// released however the caller leaves. Every statement goes with its values as bound
// parameters (PQexecParams), never as SQL text made from them, so no value can change what a
// statement does or show up in its text in the server's log.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/queue_error.h"

// The values of a statement's $1, $2, ... as text; nothing for NULL.
using PgParams = std::vector<std::optional<std::string>>;

class PgResult {
  public:
    explicit PgResult(PGresult* result) : m_result(result) {}

    int Rows() const { return PQntuples(m_result.get()); }
    bool IsNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column); }
    std::string Text(int row, int column) const;
    long long Number(int row, int column) const;                         // 0 for NULL
    std::string Command() const { return PQcmdStatus(m_result.get()); }  // "COMMIT", "UPDATE 3"
    // Overwrites a cell that held a secret (a password) before the result is freed.
    void WipeCell(int row, int column);

  private:
    struct Clear {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    std::unique_ptr<PGresult, Clear> m_result;
};

class PgConnection {
  public:
    // Opens a connection with libpq's words or URI (empty: libpq's defaults, PG* variables),
    // as psql reads them: PGHOST, PGPASSFILE, sslmode and the rest. The error holds libpq's
    // message without any password the words held. Over TCP a server that cannot be reached
    // is given up within seconds, not the system's minutes (kConnectDefaults; the words win).
    static Outcome<PgConnection> Open(const std::string& conninfo);

    PgConnection(PgConnection&& other) noexcept;
    PgConnection& operator=(PgConnection&& other) noexcept;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection();  // the passwords kept for messages are wiped

    // Where it is connected, for people: "database D on HOST as USER"; never a password.
    std::string Where() const;

    // One statement (no parameters, or its values bound as text).
    Outcome<PgResult> Exec(std::string_view sql, const PgParams& params = {});
    bool Usable() const { return m_conn && PQstatus(m_conn.get()) == CONNECTION_OK; }
    // Whether the connection uses TLS.
    bool Encrypted() const { return m_conn && PQsslInUse(m_conn.get()); }

  private:
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    PgConnection(PGconn* conn, std::vector<std::string> secrets)
        : m_conn(conn), m_secrets(std::move(secrets)) {}
    QueueError ErrorOf(const PGresult* result) const;

    std::unique_ptr<PGconn, Finish> m_conn;
    std::vector<std::string> m_secrets;  // the connection's passwords, kept out of messages
};

// What a connection takes unless its words or the environment say otherwise: a connection
// attempt ends after connect_timeout, and a TCP peer gone silent is found by keepalives and
// tcp_user_timeout within about ten seconds, so that a station's loop is not held for the
// kernel's minutes by a server that went away. Unix sockets ignore them.
struct PgConnectDefault {
    const char* keyword;
    const char* value;
    const char* environment;  // the PG* variable that takes its place when set, or null
};
inline constexpr PgConnectDefault kConnectDefaults[] = {
    {"connect_timeout", "10", "PGCONNECT_TIMEOUT"}, {"keepalives_idle", "5", nullptr},
    {"keepalives_interval", "2", nullptr},          {"keepalives_count", "3", nullptr},
    {"tcp_user_timeout", "10000", nullptr},
};

// BEGIN on construction, ROLLBACK when left without Commit (also after a failed statement).
class PgTransaction {
  public:
    static Outcome<PgTransaction> Begin(PgConnection& connection);
    PgTransaction(PgTransaction&& other) noexcept
        : m_connection(other.m_connection), m_open(other.m_open) {
        other.m_open = false;
    }
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    PgTransaction& operator=(PgTransaction&&) = delete;
    ~PgTransaction();

    Outcome<Done> Commit();
    // Ends it at once, so that the connection can read what made a statement fail.
    void Rollback();

  private:
    explicit PgTransaction(PgConnection& connection) : m_connection(&connection) {}
    PgConnection* m_connection;
    bool m_open = true;
};

// The kind of error a SQLSTATE stands for.
QueueError::Kind KindOfSqlstate(std::string_view sqlstate);
