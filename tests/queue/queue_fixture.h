// A queue made on a private server of the test's own, the owner's connection to it, and the
// small steps the queue's tests share.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "private_pg_server.h"
#include "queue/pg_session.h"
#include "queue/queue_import.h"
#include "queue/queue_records.h"
#include "queue/queue_schema.h"
#include "queue/queue_station.h"

// The value or a failed test that shows the error's message.
template <class T>
T& Ok(Outcome<T>& outcome) {
    EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().message);
    if (!outcome.ok())
        throw std::runtime_error(outcome.error().message);
    return outcome.value();
}

inline QueueRow Row(int fileRow, const std::string& mode = "dhcp", const std::string& mac = "",
                    const std::string& user = "", const std::string& password = "") {
    QueueRow row;
    row.fileRow = fileRow;
    row.mode = mode;
    row.mac = mac;
    row.user = user;
    row.password = password;
    row.label = "unit " + std::to_string(fileRow);
    return row;
}

// `count` rows bound to no device, numbered from 1.
inline std::vector<QueueRow> UnboundRows(int count) {
    std::vector<QueueRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(Row(i));
    return rows;
}

// The MAC of test device `n`.
inline std::string Mac(int n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:00:00:00:%02x:%02x", (n >> 8) & 0xff, n & 0xff);
    return text;
}

inline QueueResult Result(const ClaimedRow& claimed, RecordKind kind, const std::string& cause,
                          const std::string& station, const std::string& port,
                          const std::string& mac) {
    return QueueResult{claimed.row.row, claimed.attempt,           kind, cause, station, port, mac,
                       "192.168.100.1", "2024-05-01T14:03:22+0200"};
}

class QueueTest : public ::testing::Test {
  protected:
    explicit QueueTest(std::vector<std::string> settings = {}) : server(std::move(settings)) {}

    void SetUp() override {
        START_PRIVATE_PG(server);
        auto connection = PgConnection::Open(server.Conninfo());
        ASSERT_TRUE(connection.ok()) << connection.error().message;
        owner.emplace(std::move(connection.value()));
        auto made = InitQueue(*owner);
        ASSERT_TRUE(made.ok()) << made.error().message;
    }

    PgConnection Connect(const std::string& user = "tarnvex") {
        auto connection = PgConnection::Open(server.Conninfo(user));
        return std::move(Ok(connection));
    }

    // A statement as the owner, for what only a test does (ageing a heartbeat, reading the
    // tables behind the queue's back).
    PgResult Sql(const std::string& sql, const PgParams& params = {}) {
        auto result = owner->Exec(sql, params);
        return std::move(Ok(result));
    }
    std::string Value(const std::string& sql, const PgParams& params = {}) {
        PgResult result = Sql(sql, params);
        return result.Rows() ? result.Text(0, 0) : "";
    }

    std::string StateOf(long long row) {
        return Value("SELECT state FROM tarnvex_queue.rows WHERE id = $1", {std::to_string(row)});
    }

    ImportDone Import(const std::vector<QueueRow>& rows, const std::string& name = "rows.csv") {
        static int imports = 0;
        auto done = ImportRows(*owner, {name, FileDigest(name + std::to_string(++imports))}, rows);
        return Ok(done);
    }

    Claim ClaimFor(const std::string& station, const std::string& port, const std::string& mac) {
        auto claim = ClaimRow(*owner, station, port, mac);
        return Ok(claim);
    }

    // Writes the claim's attempt, which must be taken.
    void Write(const Claim& claim, RecordKind kind, const char* cause, const char* station,
               const char* port, const std::string& mac) {
        auto written = RecordResult(*owner, Result(claim.claimed, kind, cause, station, port, mac));
        EXPECT_EQ(Ok(written), Recorded::Written);
    }

    PrivatePgServer server;
    std::optional<PgConnection> owner;
};
