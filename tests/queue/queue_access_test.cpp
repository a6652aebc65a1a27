// Who may do what, and where a password may be: the station's role claims and records and
// nothing more; status, export and the server's log never hold a password.
#include <gtest/gtest.h>

#include "queue/queue_admin.h"
#include "queue_fixture.h"

namespace {

class StationRoleTest : public QueueTest {
  protected:
    void SetUp() override {
        QueueTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Sql("CREATE ROLE tarnvex_station NOLOGIN");
        for (const char* grant : StationRoleGrants())
            Sql(grant);
        Sql("CREATE ROLE station_one LOGIN IN ROLE tarnvex_station");
        Sql("CREATE ROLE stranger LOGIN");
    }
};

TEST_F(StationRoleTest, ClaimsAndRecordsAndNothingMore) {
    Import({Row(1, "pppoe", "", "one@isp", "pw-one"), Row(2, "pppoe", "", "two@isp", "pw-two")});
    auto opened = OpenQueue(server.Conninfo("station_one"));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    PgConnection& station = opened.value();

    auto claim = ClaimRow(station, "st-a", "p1", Mac(1));
    ASSERT_EQ(Ok(claim).kind, Claim::Kind::Claimed);
    EXPECT_EQ(claim->claimed.row.password, "pw-one");
    auto recorded = RecordResult(station, Result(claim->claimed, RecordKind::Configured,
                                                 "configured", "st-a", "p1", Mac(1)));
    EXPECT_EQ(Ok(recorded), Recorded::Written);
    auto beat = Heartbeat(station, "st-a");
    EXPECT_TRUE(beat.ok());
    auto swept = SweepSilent(station);
    EXPECT_TRUE(swept.ok());
    auto left = PendingLeft(station);
    EXPECT_EQ(Ok(left), 1);
    auto held = RowsHeldBy(station, "st-a");
    EXPECT_TRUE(Ok(held).empty());
    auto settings = SettingsOfQueue(station);
    EXPECT_EQ(Ok(settings).silentAfter, 60);
    EXPECT_EQ(SetSilentAfter(station, 5).error().kind, QueueError::Kind::Denied);

    // Nothing of the tables, nor what the operator does.
    for (const char* statement : {
             "SELECT password FROM tarnvex_queue.secrets",
             "SELECT * FROM tarnvex_queue.rows",
             "SELECT * FROM tarnvex_queue.attempts",
             "SELECT * FROM tarnvex_queue.imports",
             "UPDATE tarnvex_queue.rows SET state = 'pending'",
             "DELETE FROM tarnvex_queue.attempts",
             "CREATE TABLE tarnvex_queue.mine (x integer)",
             "DROP FUNCTION tarnvex_queue.sweep()",
         }) {
        auto refused = station.Exec(statement);
        ASSERT_FALSE(refused.ok()) << statement;
        EXPECT_EQ(refused.error().kind, QueueError::Kind::Denied)
            << statement << ": " << refused.error().message;
    }
    EXPECT_EQ(ImportRows(station, {"more.csv", FileDigest("more")}, {Row(1)}).error().kind,
              QueueError::Kind::Denied);
    EXPECT_EQ(RequeueRows(station, {claim->claimed.row.row}).error().kind,
              QueueError::Kind::Denied);
    EXPECT_EQ(StatusOfQueue(station).error().kind, QueueError::Kind::Denied);
    EXPECT_EQ(ExportResults(station).error().kind, QueueError::Kind::Denied);
    EXPECT_EQ(InitQueue(station).error().kind, QueueError::Kind::Denied);
    // The row it configured lost its password; the other kept its own.
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.secrets"), "1");
}

TEST_F(StationRoleTest, ARoleWithoutTheGrantsCannotClaim) {
    Import({Row(1, "pppoe", "", "one@isp", "pw-one")});
    PgConnection stranger = Connect("stranger");
    auto claim = ClaimRow(stranger, "st-x", "p1", Mac(1));
    ASSERT_FALSE(claim.ok());
    EXPECT_EQ(claim.error().kind, QueueError::Kind::Denied);
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows WHERE state = 'pending'"), "1");
}

// The server logs every statement with its values, as an administrator may set it.
class LoggedQueueTest : public QueueTest {
  protected:
    LoggedQueueTest()
        : QueueTest({"log_statement=all", "log_min_duration_statement=0",
                     "log_parameter_max_length=-1", "log_parameter_max_length_on_error=-1",
                     "log_min_error_statement=debug5"}) {}
};

TEST_F(LoggedQueueTest, NoPasswordInStatusExportOrTheServersLog) {
    std::vector<QueueRow> rows;
    for (int i = 1; i <= 4; ++i)
        rows.push_back(Row(i, "pppoe", i == 4 ? Mac(40) : "", "user" + std::to_string(i),
                           "Zq-secret-" + std::to_string(i)));
    Import(rows);
    // A refused import of a file with a password, whose statement fails on the server.
    auto refused = ImportRows(*owner, {"again.csv", FileDigest("again")},
                              {Row(1, "pppoe", Mac(40), "user9", "Zq-secret-9")});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.find("Zq-secret"), std::string::npos);

    Claim a = ClaimFor("st-a", "p1", Mac(1));
    Claim b = ClaimFor("st-a", "p2", Mac(2));
    Claim c = ClaimFor("st-b", "p1", Mac(40));
    ASSERT_EQ(a.claimed.row.password, "Zq-secret-1");
    Write(a, RecordKind::Configured, "configured", "st-a", "p1", Mac(1));
    Write(b, RecordKind::Retry, "hung-up", "st-a", "p2", Mac(2));
    Write(c, RecordKind::Failed, "busy", "st-b", "p1", Mac(40));
    auto status = StatusOfQueue(*owner);
    Ok(status);
    auto exported = ExportResults(*owner);
    ASSERT_EQ(Ok(exported).size(), 3u);
    std::string seen;
    for (const ExportedResult& r : exported.value())
        for (const std::string* field :
             {&r.time, &r.mac, &r.address, &r.mode, &r.user, &r.ip, &r.mask, &r.gateway, &r.result,
              &r.port, &r.station, &r.label})
            seen += *field + ",";
    for (const HeldRow& held : status->inHand)
        seen += held.station + "," + held.port + "," + held.mac + ",";
    for (const auto& [cause, count] : status->failedByCause)
        seen += cause + ",";
    EXPECT_NE(seen.find("user1"), std::string::npos);
    EXPECT_EQ(seen.find("Zq-secret"), std::string::npos) << seen;

    const std::string log = server.Log();
    EXPECT_NE(log.find("tarnvex_queue.claim"), std::string::npos) << "the log is not on";
    EXPECT_NE(log.find("$1 = 'st-a'"), std::string::npos) << "values are not logged";
    EXPECT_EQ(log.find("Zq-secret"), std::string::npos) << log;
}

}  // namespace
