// A station's rows from the line's queue (QueueRows) against a private PostgreSQL server of
// each test's own: what a claim gives the loop, what each attempt writes, the tick's heartbeat
// and sweep, and the results kept while the server is away and written once when it is back.
// The log's lines as the queue takes them again, and what status and export print, are pure.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch/own_network_port.h"
#include "cli/batch/periodic_tasks.h"
#include "cli/batch/results_log.h"
#include "cli/queue/queue_log.h"
#include "cli/queue/queue_rows.h"
#include "cli/queue/queue_text.h"
#include "queue/queue_admin.h"
#include "queue/queue_fixture.h"

namespace {

using Kind = RowSource::Claim::Kind;

// What a port's device reports for an attempt, as the loop hands it on.
ResultRecord Attempt(const SourceRow& row, const std::string& mac, const std::string& result,
                     int attempt, const std::string& port = "p1") {
    ResultRecord record;
    record.time = "2024-05-01T14:03:22+0200";
    record.row = row.number;
    record.mac = mac;
    record.address = "192.168.100.1";
    record.mode = row.job.mode;
    record.result = result;
    record.attempt = attempt;
    record.port = port;
    return record;
}

class QueueRowsTest : public QueueTest {
  protected:
    void SetUp() override {
        QueueTest::SetUp();
        said = std::tmpfile();
    }
    void TearDown() override {
        if (said)
            std::fclose(said);
    }

    // A station on the queue, its lines for people in `said`.
    std::unique_ptr<QueueRows> Station(const std::string& name) {
        progress.emplace_back(
            std::make_unique<Progress>(false, Progress::Verbosity::Normal, said, said));
        auto rows = std::make_unique<QueueRows>(server.Conninfo(), name, *progress.back());
        std::string error;
        EXPECT_TRUE(rows->Open(&error)) << error;
        rows->SetReconnectPause(std::chrono::milliseconds(0));
        return rows;
    }

    std::string Said() {
        std::fflush(said);
        std::rewind(said);
        std::string text;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, said)) > 0;)
            text.append(buffer, n);
        return text;
    }

    // Every attempt the queue holds: "row/attempt outcome cause station port".
    std::vector<std::string> Attempts() {
        PgResult lines = Sql(
            "SELECT row_id || '/' || attempt || ' ' || outcome || ' ' || cause || ' ' || station"
            " || ' ' || port FROM tarnvex_queue.attempts ORDER BY row_id, attempt");
        std::vector<std::string> out;
        for (int i = 0; i < lines.Rows(); ++i)
            out.push_back(lines.Text(i, 0));
        return out;
    }

    std::FILE* said = nullptr;
    std::vector<std::unique_ptr<Progress>> progress;
};

// A device bound to a row gets it, any other the first row bound to none; each attempt goes to
// the queue with its cause word, port and station, the retry first and then the final one,
// and the row's attempts count on across claims. The loop's row stays what it was given until
// its final result and a claim after it.
TEST_F(QueueRowsTest, ClaimsRowsAndWritesEachAttempt) {
    Import({Row(1, "pppoe", "", "alice@isp", "pw-alice"), Row(2, "dhcp", Mac(7)), Row(3, "dhcp")});
    auto station = Station("st-a");
    EXPECT_EQ(station->Left(), 3);
    EXPECT_TRUE(station->Shared());

    const RowSource::Claim bound = station->ClaimFor(Mac(7), "p1");
    ASSERT_EQ(bound.kind, Kind::Row);
    EXPECT_EQ(bound.row->number, 2);
    EXPECT_EQ(bound.row->mac, Mac(7));
    EXPECT_EQ(bound.row->firstAttempt, 1);
    const RowSource::Claim any = station->ClaimFor(Mac(1), "p2");
    ASSERT_EQ(any.kind, Kind::Row);
    EXPECT_EQ(any.row->number, 1);
    EXPECT_EQ(any.row->job.mode, "pppoe");
    EXPECT_EQ(any.row->job.pppoePassword, "pw-alice");
    EXPECT_EQ(any.row->user, "alice@isp");
    EXPECT_EQ(station->Left(), 1);

    station->Record(*any.row, Attempt(*any.row, Mac(1), "hung-up", 1, "p2"), false);
    station->Record(*any.row, Attempt(*any.row, Mac(1), "configured", 2, "p2"), true);
    EXPECT_EQ(any.row->number, 1) << "the row stays the loop's until the next claim";
    station->Record(*bound.row, Attempt(*bound.row, Mac(7), "said-no", 1), true);
    EXPECT_EQ(station->Unwritten(), 0u);
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"1/1 retry hung-up st-a p2",
                                                    "1/2 configured configured st-a p2",
                                                    "2/1 failed said-no st-a p1"}));
    EXPECT_EQ(StateOf(1), "configured");
    EXPECT_EQ(StateOf(2), "failed");
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.secrets WHERE row_id = 1"), "0");

    // A MAC configured in the queue is refused on any station; the device whose own row failed
    // gets no other.
    auto other = Station("st-b");
    const RowSource::Claim again = other->ClaimFor(Mac(1), "q1");
    EXPECT_EQ(again.kind, Kind::Configured);
    EXPECT_NE(again.note.find("row 1 of the queue"), std::string::npos) << again.note;
    EXPECT_NE(again.note.find("station st-a, port p2"), std::string::npos) << again.note;
    const RowSource::Claim failedOwn = other->ClaimFor(Mac(7), "q1");
    EXPECT_EQ(failedOwn.kind, Kind::Held);
    EXPECT_NE(failedOwn.note.find("failed (said-no)"), std::string::npos) << failedOwn.note;

    // Put back, the failed row's next claim is its attempt 2.
    auto requeued = RequeueRows(*owner, {2});
    Ok(requeued);
    const RowSource::Claim back = other->ClaimFor(Mac(7), "q2");
    ASSERT_EQ(back.kind, Kind::Row);
    EXPECT_EQ(back.row->firstAttempt, 2);
    // In hand on st-b: st-a's port is told where, and gets no row for it.
    const RowSource::Claim elsewhere = station->ClaimFor(Mac(7), "p1");
    EXPECT_EQ(elsewhere.kind, Kind::Held);
    EXPECT_NE(elsewhere.note.find("in hand on station st-b, port q2"), std::string::npos)
        << elsewhere.note;
    // The own network's single port is "host" in the queue.
    const RowSource::Claim local = station->ClaimFor(Mac(3), "");
    ASSERT_EQ(local.kind, Kind::Row);
    EXPECT_EQ(Value("SELECT port FROM tarnvex_queue.rows WHERE id = $1",
                    {std::to_string(local.row->number)}),
              "host");
    EXPECT_EQ(station->ClaimFor(Mac(4), "p1").kind, Kind::NoRow);
    EXPECT_EQ(station->Left(), 0);
}

// A row that no import would let in (written behind the queue's back) fails as bad-row on
// its claim, and the device gets the next row instead; a device of unknown MAC gets none.
TEST_F(QueueRowsTest, ARowThatCannotBeSentFailsAndTheNextIsGiven) {
    Import({Row(1, "pppoe", "", "alice@isp", "pw"), Row(2)});
    Sql("UPDATE tarnvex_queue.rows SET pppoe_user = 'bad' || chr(10) || 'line' WHERE id = 1");
    auto station = Station("st-a");
    const RowSource::Claim claim = station->ClaimFor(Mac(1), "p1");
    ASSERT_EQ(claim.kind, Kind::Row);
    EXPECT_EQ(claim.row->number, 2);
    EXPECT_EQ(StateOf(1), "failed");
    EXPECT_EQ(Attempts(), std::vector<std::string>{"1/1 failed bad-row st-a p1"});
    EXPECT_NE(Said().find("row 1 of the queue cannot be sent to a device"), std::string::npos);
    EXPECT_EQ(station->ClaimFor("", "p1").kind, Kind::Held);
}

// The tick beats for the rows in hand, so they stay the station's; a station that stopped
// beating has its row swept to needs-check by another station's tick (the queue's silent
// time shortened for the test), never back to pending.
TEST_F(QueueRowsTest, TheTickBeatsAndSweepsSilentStations) {
    auto shortened = SetSilentAfter(*owner, 2);
    Ok(shortened);
    Import({Row(1), Row(2), Row(3)});
    auto beating = Station("st-a");
    auto silent = Station("st-b");
    PeriodicTasks tasks;
    beating->Schedule(tasks);
    const PeriodicTasks::Clock::time_point start = PeriodicTasks::Clock::now();
    tasks.RunDue(start);
    EXPECT_EQ(tasks.MillisecondsUntilDue(start), 500) << "a quarter of the silent time";
    ASSERT_EQ(beating->ClaimFor(Mac(1), "p1").kind, Kind::Row);
    ASSERT_EQ(silent->ClaimFor(Mac(2), "p1").kind, Kind::Row);
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        beating->OnTick();
    }
    EXPECT_EQ(StateOf(1), "claimed");
    EXPECT_EQ(StateOf(2), "needs-check");
    EXPECT_EQ(beating->Left(), 1);
    EXPECT_NE(Said().find("row 2 of the queue needs a check"), std::string::npos) << Said();
}

// The server goes away with devices in hand: their results are kept, in order, a claim waits,
// and once the server is back the tick writes them; writing the log's lines again after that
// (a station started again) adds nothing: each attempt is in the queue once.
TEST_F(QueueRowsTest, ResultsKeptWhileTheServerIsAwayAreWrittenOnce) {
    Import({Row(1), Row(2), Row(3)});
    auto station = Station("st-a");
    const RowSource::Claim first = station->ClaimFor(Mac(1), "p1");
    ASSERT_EQ(first.kind, Kind::Row);
    std::string why;
    ASSERT_TRUE(server.Stop(&why)) << why;

    station->Record(*first.row, Attempt(*first.row, Mac(1), "no-reply", 1), false);
    station->Record(*first.row, Attempt(*first.row, Mac(1), "configured", 2), true);
    EXPECT_EQ(station->Unwritten(), 2u);
    const RowSource::Claim waiting = station->ClaimFor(Mac(2), "p2");
    EXPECT_EQ(waiting.kind, Kind::Unavailable);
    EXPECT_EQ(station->Left(), 2) << "what the queue said last";
    station->OnTick();
    EXPECT_EQ(station->Unwritten(), 2u);
    EXPECT_NE(Said().find("the queue cannot be reached"), std::string::npos) << Said();

    ASSERT_TRUE(server.Start(&why)) << why;
    station->OnTick();
    EXPECT_EQ(station->Unwritten(), 0u);
    EXPECT_NE(Said().find("the queue is back: 2 kept results go to it now"), std::string::npos)
        << Said();
    auto reconnected = PgConnection::Open(server.Conninfo());
    owner.emplace(std::move(Ok(reconnected)));
    EXPECT_EQ(Attempts(), (std::vector<std::string>{"1/1 retry no-reply st-a p1",
                                                    "1/2 configured configured st-a p1"}));
    const RowSource::Claim second = station->ClaimFor(Mac(2), "p2");
    ASSERT_EQ(second.kind, Kind::Row);
    station->Record(*second.row, Attempt(*second.row, Mac(2), "hung-up", 1, "p2"), false);
    // The station dies before the queue hears of the second attempt; its device's line is in
    // the log, which holds every line of both rows. Started again, the station writes what the
    // queue lacks of the row it still holds, and nothing twice.
    const std::string device = ",192.168.100.1,dhcp,,,,,";
    const std::string log =
        RowsRecordLine(QueueLogDigest(station->Settings().id)) + "\n" + kQueueResultsHeader +
        "\nt1,1," + Mac(1) + device + "no-reply,1,,p1,st-a\nt2,1," + Mac(1) + device +
        "configured,2,,p1,st-a\nt3,2," + Mac(2) + device + "hung-up,1,,p2,st-a\nt4,2," + Mac(2) +
        device + "configured,2,,p2,st-a\n";
    station.reset();
    auto restarted = Station("st-a");
    std::string error;
    ASSERT_TRUE(restarted->WriteLogAgain(log, &error)) << error;
    EXPECT_EQ(restarted->Unwritten(), 0u);
    EXPECT_EQ(Attempts(), (std::vector<std::string>{
                              "1/1 retry no-reply st-a p1", "1/2 configured configured st-a p1",
                              "2/1 retry hung-up st-a p2", "2/2 configured configured st-a p2"}));
    EXPECT_EQ(StateOf(2), "configured");
    EXPECT_EQ(Value("SELECT time FROM (SELECT at AS time FROM tarnvex_queue.attempts"
                    " WHERE row_id = 2 AND attempt = 2) t"),
              "t4");
}

// A station killed with a device in hand: its row needs a check once it is silent, and the
// device's line in the station's log, written again when the station starts with that log,
// is the row's late result.
TEST_F(QueueRowsTest, ALateResultFromTheLogEndsARowThatNeedsACheck) {
    Import({Row(1), Row(2)});
    auto killed = Station("st-a");
    const RowSource::Claim claim = killed->ClaimFor(Mac(1), "p1");
    ASSERT_EQ(claim.kind, Kind::Row);
    killed.reset();
    Sql("UPDATE tarnvex_queue.rows SET beat_at = now() - interval '2 minutes'");
    auto swept = SweepSilent(*owner);
    ASSERT_EQ(Ok(swept), std::vector<long long>{1});

    auto restarted = Station("st-a");
    const std::string log = RowsRecordLine(QueueLogDigest(restarted->Settings().id)) + "\n" +
                            kQueueResultsHeader +
                            "\n2024-05-01T14:03:22+0200,1,02:00:00:00:00:01,192.168.100.1,dhcp,,,"
                            ",,configured,1,,p1,st-a\n";
    std::string error;
    ASSERT_TRUE(restarted->WriteLogAgain(log, &error)) << error;
    EXPECT_EQ(StateOf(1), "configured");
    EXPECT_FALSE(restarted->WriteLogAgain(
        RowsRecordLine("x") + "\n" + kQueueResultsHeader + "\nnot,a,line\n", &error));
    EXPECT_NE(error.find("line 3 of the results log"), std::string::npos) << error;
}

// Each line of a station's log as the queue takes it: configured, a retry (the same station
// wrote the row's next attempt after it) or failed; a line cut short says nothing.
TEST(QueueLog, TheLogsLinesAreTheQueuesAttempts) {
    const std::string text = RowsRecordLine(QueueLogDigest("q")) + "\n" + kQueueResultsHeader +
                             "\n"
                             "t1,5,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,hung-up,3,,p1,st-a\n"
                             "t2,6,02:00:00:00:00:02,1.1.1.1,dhcp,,,,,busy,1,,,st-a\n"
                             "t3,5,02:00:00:00:00:01,192.168.100.1,dhcp,,,,,configured,4,,p1,st-a\n"
                             "t4,6,02:00:00:00:00:02,192.168.100.1,dhcp,,,,,busy,2,,p2,st-b\n"
                             "t5,7,02:00:00:00:00:03,192.168.100.1,dhcp,,,,,said-no,1,,p1,st-a";
    auto read = AttemptsInLog(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<QueueResult>>(read))
        << std::get<std::string>(read);
    const auto& attempts = std::get<std::vector<QueueResult>>(read);
    ASSERT_EQ(attempts.size(), 4u);
    EXPECT_EQ(attempts[0].kind, RecordKind::Retry);
    EXPECT_EQ(attempts[0].row, 5);
    EXPECT_EQ(attempts[0].attempt, 3);
    EXPECT_EQ(attempts[1].kind, RecordKind::Failed) << "another station's line is no retry of it";
    EXPECT_EQ(attempts[1].port, kOwnNetworkPort);
    EXPECT_EQ(attempts[1].address, "1.1.1.1");
    EXPECT_EQ(attempts[2].kind, RecordKind::Configured);
    EXPECT_EQ(attempts[3].station, "st-b");
    EXPECT_EQ(attempts[3].time, "t4");
    EXPECT_NE(QueueLogDigest("q"), QueueLogDigest("r"));
    EXPECT_EQ(QueueKeepPath("/run/user/0", "q"),
              "/run/user/0/tarnvex-mini-cli-queue-" + QueueLogDigest("q").substr(7, 16) + ".csv");
}

// What status prints: the counts, each row in hand and each row that needs a check with its
// station, port and device; export, the attempts as a station's log has them.
TEST(QueueText, StatusAndExportSayWhereEachRowIs) {
    QueueStatus status;
    status.silentAfter = 60;
    status.pending = 3;
    status.configured = 4;
    status.failedByCause = {{"said-no", 1}, {"busy", 2}};
    status.inHand = {HeldRow{7, "st-a", "p1", "02:00:00:00:00:07", 1, 1000, 1090}};
    status.needsCheck = {HeldRow{9, "st-b", "p3", "02:00:00:00:00:09", 2, 900, 950}};
    const std::vector<std::string> lines = StatusLines(status, 1100);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "pending: 3");
    EXPECT_EQ(lines[1], "in hand: 1");
    EXPECT_EQ(lines[2],
              "  row 7: station st-a, port p1, device 02:00:00:00:00:07, attempt 1, "
              "since " +
                  LogTimeOf(1000) + ", heartbeat 10 s ago");
    EXPECT_EQ(lines[3], "configured: 4");
    EXPECT_EQ(lines[4], "failed: 3 (2 busy, 1 said-no)");
    EXPECT_EQ(lines[5].rfind("needs-check: 1 (their stations stopped beating for 60 seconds", 0),
              0u)
        << lines[5];
    EXPECT_NE(lines[6].find("row 9: station st-b, port p3"), std::string::npos);
    const QJsonObject object = StatusObject(status);
    EXPECT_EQ(object["needs_check"].toArray()[0].toObject()["port_name"].toString(), "p3");
    EXPECT_EQ(object["failed"].toObject()["busy"].toInt(), 2);

    ExportedResult result{"t1",
                          7,
                          "02:00:00:00:00:07",
                          "192.168.100.1",
                          "pppoe",
                          "a,b",
                          "",
                          "",
                          "",
                          "configured",
                          "p1",
                          "st-a",
                          2,
                          "lab",
                          3};
    EXPECT_EQ(ExportText("sha256:x", {result}),
              "# tarnvex-mini-cli results of the rows sha256:x\n" +
                  std::string(kQueueResultsHeader) +
                  "\nt1,7,02:00:00:00:00:07,192.168.100.1,pppoe,\"a,b\",,,,configured,2,lab,p1,"
                  "st-a\n");
}

}  // namespace
