// The queue against a real server: its schema and version, imports, claims bound and unbound,
// the unique index that keeps a device to one row, results, heartbeats and needs-check,
// requeue, status and export.
#include <gtest/gtest.h>

#include <set>

#include "queue/queue_admin.h"
#include "queue_fixture.h"

namespace {

using Kind = Claim::Kind;

TEST_F(QueueTest, InitIsIdempotentAndRefusesANewerQueue) {
    auto again = InitQueue(*owner);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again.value(), InitOutcome::AlreadyThere);
    EXPECT_TRUE(CheckQueueVersion(*owner).ok());
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.meta"), "1");

    Sql("UPDATE tarnvex_queue.meta SET version = $1", {std::to_string(kQueueVersion + 1)});
    for (auto error : {InitQueue(*owner).error(), CheckQueueVersion(*owner).error()}) {
        EXPECT_EQ(error.kind, QueueError::Kind::Version);
        EXPECT_NE(error.message.find("newer program"), std::string::npos) << error.message;
    }
    auto station = OpenQueue(server.Conninfo());
    ASSERT_FALSE(station.ok());
    EXPECT_EQ(station.error().kind, QueueError::Kind::Version);
    // Refused without a change.
    EXPECT_EQ(Value("SELECT version FROM tarnvex_queue.meta"), std::to_string(kQueueVersion + 1));
}

TEST_F(QueueTest, InitRefusesASchemaThatHoldsNoQueue) {
    Sql("DROP SCHEMA tarnvex_queue CASCADE");
    Sql("CREATE SCHEMA tarnvex_queue");
    Sql("CREATE TABLE tarnvex_queue.rows (x integer)");
    auto refused = InitQueue(*owner);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, QueueError::Kind::Version);
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows"), "0");
    auto missing = OpenQueue(server.Conninfo());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("no queue"), std::string::npos);
}

TEST_F(QueueTest, ImportIsAllOrNothing) {
    Import({Row(1, "dhcp", "aa:bb:cc:dd:ee:01"), Row(2)});
    // The second file's third row is bound to a device the first file gave a row already.
    auto refused = ImportRows(
        *owner, {"second.csv", FileDigest("second")},
        {Row(1), Row(2, "pppoe", "", "u2", "pw2"), Row(3, "static", "AA-BB-CC-DD-EE-01")});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, QueueError::Kind::Conflict);
    EXPECT_NE(refused.error().message.find("row 3: the MAC aa:bb:cc:dd:ee:01"), std::string::npos)
        << refused.error().message;
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows"), "2");
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.imports"), "1");
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.secrets"), "0");

    // Rows the import refuses before sending anything; a file imported twice.
    auto invalid = ImportRows(*owner, {"bad.csv", FileDigest("bad")}, {Row(1, "bridge")});
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().kind, QueueError::Kind::Invalid);
    const ImportSource same{"third.csv", FileDigest("third")};
    ASSERT_TRUE(ImportRows(*owner, same, {Row(1)}).ok());
    auto twice = ImportRows(*owner, {"copy of third.csv", same.digest}, {Row(1)});
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().kind, QueueError::Kind::Conflict);
    EXPECT_NE(twice.error().message.find("imported before (import "), std::string::npos);
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows"), "3");
}

TEST_F(QueueTest, ImportKeepsPasswordsApartAndMacsInOneForm) {
    const ImportDone done =
        Import({Row(1, "pppoe", "AA-BB-CC-DD-EE-0F", "first@isp", "pw-one"), Row(2)});
    EXPECT_EQ(done.lastRow, done.firstRow + 1);
    EXPECT_EQ(
        Value("SELECT mac FROM tarnvex_queue.rows WHERE id = $1", {std::to_string(done.firstRow)}),
        "aa:bb:cc:dd:ee:0f");
    EXPECT_EQ(Value("SELECT password FROM tarnvex_queue.secrets WHERE row_id = $1",
                    {std::to_string(done.firstRow)}),
              "pw-one");
    // No column of the rows holds it.
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows r WHERE r::text LIKE '%pw-one%'"),
              "0");
}

TEST_F(QueueTest, ABoundRowGoesToItsDeviceOnlyAndUnboundRowsInOrder) {
    const ImportDone done = Import(
        {Row(1, "dhcp", "aa:bb:cc:dd:ee:02"), Row(2, "static"), Row(3, "pppoe", "", "u3", "pw3")});
    // Another device does not get the bound first row.
    Claim other = ClaimFor("st-a", "p1", Mac(1));
    ASSERT_EQ(other.kind, Kind::Claimed);
    EXPECT_EQ(other.claimed.row.row, done.firstRow + 1);
    EXPECT_EQ(other.claimed.row.mode, "static");
    EXPECT_EQ(other.claimed.attempt, 1);
    // The bound device gets its row though unbound rows are pending before... and after it.
    Claim bound = ClaimFor("st-b", "p1", "AA:BB:CC:DD:EE:02");
    ASSERT_EQ(bound.kind, Kind::Claimed);
    EXPECT_EQ(bound.claimed.row.row, done.firstRow);
    EXPECT_EQ(bound.claimed.row.label, "unit 1");
    Claim pppoe = ClaimFor("st-b", "p2", Mac(2));
    ASSERT_EQ(pppoe.kind, Kind::Claimed);
    EXPECT_EQ(pppoe.claimed.row.user, "u3");
    EXPECT_EQ(pppoe.claimed.row.password, "pw3");
    EXPECT_EQ(ClaimFor("st-a", "p2", Mac(3)).kind, Kind::NoneLeft);
    auto left = PendingLeft(*owner);
    EXPECT_EQ(Ok(left), 0);
}

TEST_F(QueueTest, ADeviceWhoseOwnRowFailedGetsNoOtherRow) {
    Import({Row(1, "dhcp", "aa:bb:cc:dd:ee:03"), Row(2)});
    Claim bound = ClaimFor("st-a", "p1", "aa:bb:cc:dd:ee:03");
    ASSERT_EQ(bound.kind, Kind::Claimed);
    auto failed = RecordResult(*owner, Result(bound.claimed, RecordKind::Failed, "said-no", "st-a",
                                              "p1", "aa:bb:cc:dd:ee:03"));
    EXPECT_EQ(Ok(failed), Recorded::Written);
    Claim again = ClaimFor("st-b", "p4", "aa:bb:cc:dd:ee:03");
    ASSERT_EQ(again.kind, Kind::Taken);
    EXPECT_EQ(again.holder.row, bound.claimed.row.row);
    EXPECT_EQ(again.holder.state, "failed");
    EXPECT_EQ(again.holder.cause, "said-no");
}

// The unique index, not the program, refuses a second row for a device that is configured or
// in hand: on another station, with an unbound row, and behind the program's back.
TEST_F(QueueTest, TheUniqueIndexKeepsADeviceToOneRowAcrossStations) {
    Import({Row(1), Row(2), Row(3)});
    const std::string device = Mac(7);
    Claim first = ClaimFor("st-a", "p1", device);
    ASSERT_EQ(first.kind, Kind::Claimed);
    Claim whileInHand = ClaimFor("st-b", "p3", device);
    ASSERT_EQ(whileInHand.kind, Kind::Taken);
    EXPECT_EQ(whileInHand.holder.row, first.claimed.row.row);
    EXPECT_EQ(whileInHand.holder.state, "claimed");
    EXPECT_EQ(whileInHand.holder.station, "st-a");
    EXPECT_EQ(whileInHand.holder.port, "p1");

    auto configured = RecordResult(
        *owner, Result(first.claimed, RecordKind::Configured, "configured", "st-a", "p1", device));
    EXPECT_EQ(Ok(configured), Recorded::Written);
    Claim afterwards = ClaimFor("st-b", "p3", device);
    ASSERT_EQ(afterwards.kind, Kind::Taken);
    EXPECT_EQ(afterwards.holder.state, "configured");
    // The refused claims left the rows they tried as they were.
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows WHERE state = 'pending'"), "2");

    // Behind the program's back, the server itself refuses a second configured row.
    auto forced = owner->Exec(
        "UPDATE tarnvex_queue.rows SET state = 'configured', device_mac = $1"
        " WHERE id = (SELECT min(id) FROM tarnvex_queue.rows WHERE state = 'pending')",
        {device});
    ASSERT_FALSE(forced.ok());
    EXPECT_EQ(forced.error().kind, QueueError::Kind::Conflict);
    EXPECT_EQ(forced.error().constraint, "rows_device_once");
}

TEST_F(QueueTest, ResultsAreWrittenOncePerRowAndAttempt) {
    Import({Row(1), Row(2)});
    const std::string device = Mac(9);
    Claim claim = ClaimFor("st-a", "p1", device);
    ASSERT_EQ(claim.kind, Kind::Claimed);
    // A first attempt that hung up, tried again on the same port and configured.
    const QueueResult hungUp =
        Result(claim.claimed, RecordKind::Retry, "hung-up", "st-a", "p1", device);
    auto retry = RecordResult(*owner, hungUp);
    EXPECT_EQ(Ok(retry), Recorded::Written);
    EXPECT_EQ(Value("SELECT state || ' ' || attempt FROM tarnvex_queue.rows WHERE id = $1",
                    {std::to_string(claim.claimed.row.row)}),
              "claimed 2");
    ClaimedRow second = claim.claimed;
    second.attempt = 2;
    const QueueResult done =
        Result(second, RecordKind::Configured, "configured", "st-a", "p1", device);
    auto configured = RecordResult(*owner, done);
    EXPECT_EQ(Ok(configured), Recorded::Written);
    // Written again, all of them, as a station does that did not know what had arrived.
    for (const QueueResult& again : {hungUp, done}) {
        auto replayed = RecordResult(*owner, again);
        EXPECT_EQ(Ok(replayed), Recorded::AlreadyWritten);
    }
    auto exported = ExportResults(*owner);
    ASSERT_EQ(Ok(exported).size(), 2u);
    EXPECT_EQ(exported->at(0).result, "hung-up");
    EXPECT_EQ(exported->at(0).attempt, 1);
    EXPECT_EQ(exported->at(1).result, "configured");
    EXPECT_EQ(exported->at(1).attempt, 2);
    EXPECT_EQ(exported->at(1).port, "p1");
    EXPECT_EQ(exported->at(1).station, "st-a");
    EXPECT_EQ(exported->at(1).mac, device);
    // An attempt never claimed is refused.
    ClaimedRow never = claim.claimed;
    never.attempt = 7;
    auto unknown =
        RecordResult(*owner, Result(never, RecordKind::Failed, "no-reply", "st-a", "p1", device));
    EXPECT_EQ(Ok(unknown), Recorded::UnknownAttempt);
    // A cause word is required, and only "configured" configures.
    EXPECT_EQ(RecordResult(*owner, Result(claim.claimed, RecordKind::Configured, "no-reply", "st-a",
                                          "p1", device))
                  .error()
                  .kind,
              QueueError::Kind::Invalid);
}

TEST_F(QueueTest, ReleaseGivesTheRowBackForAnyDevice) {
    Import({Row(1)});
    Claim claim = ClaimFor("st-a", "p1", Mac(1));
    ASSERT_EQ(claim.kind, Kind::Claimed);
    auto released = RecordResult(
        *owner, Result(claim.claimed, RecordKind::Release, "interrupted", "st-a", "p1", Mac(1)));
    EXPECT_EQ(Ok(released), Recorded::Written);
    Claim next = ClaimFor("st-b", "p1", Mac(2));
    ASSERT_EQ(next.kind, Kind::Claimed);
    EXPECT_EQ(next.claimed.row.row, claim.claimed.row.row);
    EXPECT_EQ(next.claimed.attempt, 2);
}

TEST_F(QueueTest, ASilentStationsRowNeedsACheckAndNeverGoesBackOnItsOwn) {
    Import({Row(1), Row(2), Row(3)});
    Claim silent = ClaimFor("st-a", "p1", Mac(1));
    Claim beating = ClaimFor("st-b", "p1", Mac(2));
    ASSERT_EQ(silent.kind, Kind::Claimed);
    ASSERT_EQ(beating.kind, Kind::Claimed);
    // Both last beat two minutes ago; only st-b beats now.
    Sql("UPDATE tarnvex_queue.rows SET beat_at = now() - interval '2 minutes'"
        " WHERE state = 'claimed'");
    auto beats = Heartbeat(*owner, "st-b");
    EXPECT_EQ(Ok(beats), 1);
    auto swept = SweepSilent(*owner);
    EXPECT_EQ(Ok(swept), std::vector<long long>{silent.claimed.row.row});
    auto sweptAgain = SweepSilent(*owner);
    EXPECT_TRUE(Ok(sweptAgain).empty());
    // A row beaten less than a minute ago stays.
    Sql("UPDATE tarnvex_queue.rows SET beat_at = now() - interval '50 seconds'"
        " WHERE state = 'claimed'");
    EXPECT_TRUE(Ok(sweptAgain = SweepSilent(*owner)).empty());

    auto status = StatusOfQueue(*owner);
    ASSERT_EQ(Ok(status).needsCheck.size(), 1u);
    EXPECT_EQ(status->needsCheck[0].station, "st-a");
    EXPECT_EQ(status->needsCheck[0].mac, Mac(1));
    ASSERT_EQ(status->inHand.size(), 1u);
    EXPECT_EQ(status->inHand[0].station, "st-b");
    EXPECT_EQ(status->pending, 1);
    // Nothing gives the row to another device: not a claim, not the silent station's beat.
    auto silentBeat = Heartbeat(*owner, "st-a");
    EXPECT_EQ(Ok(silentBeat), 0);
    EXPECT_EQ(ClaimFor("st-c", "p1", Mac(3)).claimed.row.row, beating.claimed.row.row + 1);
    EXPECT_EQ(ClaimFor("st-c", "p2", Mac(4)).kind, Kind::NoneLeft);
    EXPECT_EQ(ClaimFor("st-c", "p3", Mac(1)).holder.state, "needs-check");

    // The station comes back and writes what became of the device: the row follows.
    auto late = RecordResult(
        *owner, Result(silent.claimed, RecordKind::Configured, "configured", "st-a", "p1", Mac(1)));
    EXPECT_EQ(Ok(late), Recorded::Written);
    EXPECT_EQ(StateOf(silent.claimed.row.row), "configured");
}

// The silent time is the queue's: the owner shortens or lengthens it, and every station's
// sweep and beat follow the one setting. A station reads it, and the queue's identity.
TEST_F(QueueTest, TheSilentTimeIsTheQueuesOwnSetting) {
    auto settings = SettingsOfQueue(*owner);
    EXPECT_EQ(Ok(settings).silentAfter, kDefaultSilentAfter);
    EXPECT_EQ(settings->id.size(), 36u) << settings->id;
    Import({Row(1), Row(2)});
    Claim claim = ClaimFor("st-a", "p1", Mac(1));
    ASSERT_EQ(claim.kind, Kind::Claimed);
    Sql("UPDATE tarnvex_queue.rows SET beat_at = now() - interval '5 seconds'");
    auto swept = SweepSilent(*owner);
    EXPECT_TRUE(Ok(swept).empty());
    auto shortened = SetSilentAfter(*owner, 4);
    Ok(shortened);
    auto again = SweepSilent(*owner);
    EXPECT_EQ(Ok(again), std::vector<long long>{claim.claimed.row.row});
    auto status = StatusOfQueue(*owner);
    EXPECT_EQ(Ok(status).silentAfter, 4);
    // The swept row is still the station's to answer for; other stations hold nothing.
    auto held = RowsHeldBy(*owner, "st-a");
    EXPECT_EQ(Ok(held), std::vector<long long>{claim.claimed.row.row});
    auto none = RowsHeldBy(*owner, "st-b");
    EXPECT_TRUE(Ok(none).empty());
    auto reread = SettingsOfQueue(*owner);
    EXPECT_EQ(Ok(reread).silentAfter, 4);
    EXPECT_EQ(reread->id, settings->id);
    for (int refused : {0, 1, 86401}) {
        auto set = SetSilentAfter(*owner, refused);
        ASSERT_FALSE(set.ok()) << refused;
        EXPECT_EQ(set.error().kind, QueueError::Kind::Invalid);
    }
    EXPECT_EQ(Value("SELECT silent_after FROM tarnvex_queue.meta"), "4");
}

TEST_F(QueueTest, RequeuePutsFailedAndUncheckedRowsBackAllOrNothing) {
    const ImportDone done = Import({Row(1, "dhcp", "aa:bb:cc:dd:ee:05"), Row(2), Row(3), Row(4)});
    const long long bound = done.firstRow;
    Claim a = ClaimFor("st-a", "p1", "aa:bb:cc:dd:ee:05");  // fails
    Claim b = ClaimFor("st-a", "p2", Mac(2));               // left in a silent station's hand
    Claim c = ClaimFor("st-b", "p1", Mac(3));               // configured
    Claim d = ClaimFor("st-b", "p2", Mac(4));               // in hand
    auto failed = RecordResult(*owner, Result(a.claimed, RecordKind::Failed, "no-reply", "st-a",
                                              "p1", "aa:bb:cc:dd:ee:05"));
    Ok(failed);
    auto configured = RecordResult(
        *owner, Result(c.claimed, RecordKind::Configured, "configured", "st-b", "p1", Mac(3)));
    Ok(configured);
    Sql("UPDATE tarnvex_queue.rows SET beat_at = now() - interval '2 minutes' WHERE id = $1",
        {std::to_string(b.claimed.row.row)});
    auto swept = SweepSilent(*owner);
    Ok(swept);

    using R = RequeueOutcome::Kind;
    auto refused =
        RequeueRows(*owner, {bound, b.claimed.row.row, c.claimed.row.row, d.claimed.row.row, 999});
    ASSERT_EQ(Ok(refused).size(), 5u);
    EXPECT_EQ(refused->at(0).kind, R::Requeued);
    EXPECT_EQ(refused->at(1).kind, R::Requeued);
    EXPECT_EQ(refused->at(2).kind, R::Configured);
    EXPECT_EQ(refused->at(3).kind, R::InHand);
    EXPECT_EQ(refused->at(4).kind, R::NoSuchRow);
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows WHERE state = 'pending'"), "0");

    auto requeued = RequeueRows(*owner, {bound, b.claimed.row.row});
    ASSERT_EQ(Ok(requeued).size(), 2u);
    EXPECT_EQ(requeued->at(0).kind, R::Requeued);
    EXPECT_EQ(requeued->at(1).kind, R::Requeued);
    // The bound row stays its device's; the other goes to any device, as a new attempt.
    EXPECT_EQ(ClaimFor("st-c", "p1", Mac(8)).claimed.row.row, b.claimed.row.row);
    Claim back = ClaimFor("st-c", "p2", "aa:bb:cc:dd:ee:05");
    EXPECT_EQ(back.claimed.row.row, bound);
    EXPECT_EQ(back.claimed.attempt, 2);
    // The silent station's late word on the row now in another hand is kept, and changes
    // nothing.
    auto late = RecordResult(
        *owner, Result(b.claimed, RecordKind::Configured, "configured", "st-a", "p2", Mac(2)));
    EXPECT_EQ(Ok(late), Recorded::Superseded);
    EXPECT_EQ(StateOf(b.claimed.row.row), "claimed");
}

TEST_F(QueueTest, ALateConfiguredForADeviceConfiguredElsewhereLeavesTheRow) {
    Import({Row(1), Row(2)});
    Claim first = ClaimFor("st-a", "p1", Mac(1));
    Sql("UPDATE tarnvex_queue.rows SET beat_at = now() - interval '2 minutes'");
    auto swept = SweepSilent(*owner);
    Ok(swept);
    auto requeued = RequeueRows(*owner, {first.claimed.row.row});
    Ok(requeued);
    // The same device is given the other row meanwhile (the first is locked by someone, and
    // stepped over) and configured with it.
    PgConnection locker = Connect();
    auto begun = PgTransaction::Begin(locker);
    auto locked = locker.Exec("SELECT id FROM tarnvex_queue.rows WHERE id = $1 FOR UPDATE",
                              {std::to_string(first.claimed.row.row)});
    Ok(locked);
    Claim elsewhere = ClaimFor("st-b", "p1", Mac(1));
    ASSERT_EQ(elsewhere.kind, Kind::Claimed);
    EXPECT_EQ(elsewhere.claimed.row.row, first.claimed.row.row + 1);
    begun->Rollback();
    auto configured = RecordResult(*owner, Result(elsewhere.claimed, RecordKind::Configured,
                                                  "configured", "st-b", "p1", Mac(1)));
    EXPECT_EQ(Ok(configured), Recorded::Written);
    // The first station's word comes late: the row it had is pending again, but the device
    // is configured on the other row, and the unique index keeps it there.
    auto late = RecordResult(
        *owner, Result(first.claimed, RecordKind::Configured, "configured", "st-a", "p1", Mac(1)));
    EXPECT_EQ(Ok(late), Recorded::DeviceTaken);
    EXPECT_EQ(StateOf(first.claimed.row.row), "pending");
    auto exported = ExportResults(*owner);
    EXPECT_EQ(Ok(exported).size(), 2u);  // both attempts are history
}

TEST_F(QueueTest, StatusCountsEveryState) {
    Import({Row(1), Row(2), Row(3), Row(4), Row(5)});
    Claim a = ClaimFor("st-a", "p1", Mac(1));
    Claim b = ClaimFor("st-a", "p2", Mac(2));
    Claim c = ClaimFor("st-b", "p1", Mac(3));
    Claim d = ClaimFor("st-b", "p2", Mac(4));
    Write(a, RecordKind::Configured, "configured", "st-a", "p1", Mac(1));
    Write(b, RecordKind::Failed, "refused-login", "st-a", "p2", Mac(2));
    Write(c, RecordKind::Failed, "refused-login", "st-b", "p1", Mac(3));
    auto status = StatusOfQueue(*owner);
    EXPECT_EQ(Ok(status).pending, 1);
    EXPECT_EQ(status->configured, 1);
    EXPECT_EQ(status->failedByCause, (std::map<std::string, long long>{{"refused-login", 2}}));
    ASSERT_EQ(status->inHand.size(), 1u);
    EXPECT_EQ(status->inHand[0].row, d.claimed.row.row);
    EXPECT_EQ(status->inHand[0].port, "p2");
    EXPECT_GT(status->inHand[0].since, 1'600'000'000);
    EXPECT_TRUE(status->needsCheck.empty());
}

// A station that loses the server keeps its results and writes them all again when it is
// back: each is in the queue once, and the row of a device finished while the station was
// away (and swept to needs-check meanwhile) follows its result.
TEST_F(QueueTest, ResultsKeptThroughAnOutageAreWrittenExactlyOnce) {
    Import({Row(1), Row(2), Row(3)});
    auto opened = OpenQueue(server.Conninfo());
    PgConnection station = std::move(Ok(opened));
    auto first = ClaimRow(station, "st-a", "p1", Mac(1));
    auto second = ClaimRow(station, "st-a", "p2", Mac(2));
    std::vector<QueueResult> kept = {
        Result(Ok(first).claimed, RecordKind::Configured, "configured", "st-a", "p1", Mac(1)),
        Result(Ok(second).claimed, RecordKind::Retry, "link-lost", "st-a", "p2", Mac(2)),
    };
    ClaimedRow secondAgain = second->claimed;
    secondAgain.attempt = 2;
    auto written = RecordResult(station, kept[0]);
    EXPECT_EQ(Ok(written), Recorded::Written);

    std::string why;
    ASSERT_TRUE(server.Stop(&why)) << why;
    auto lost = RecordResult(station, kept[1]);
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().kind, QueueError::Kind::Connection);
    kept.push_back(Result(secondAgain, RecordKind::Configured, "configured", "st-a", "p2", Mac(2)));
    ASSERT_TRUE(server.Start(&why)) << why;

    auto reopened = OpenQueue(server.Conninfo());
    PgConnection back = std::move(Ok(reopened));
    auto owned = PgConnection::Open(server.Conninfo());
    owner.emplace(std::move(Ok(owned)));
    // Away for more than a minute: another station's sweep found the row silent.
    Sql("UPDATE tarnvex_queue.rows SET beat_at = now() - interval '2 minutes'"
        " WHERE state = 'claimed'");
    auto swept = SweepSilent(*owner);
    EXPECT_EQ(Ok(swept).size(), 1u);
    std::vector<Recorded> outcomes;
    for (const QueueResult& result : kept) {
        auto replayed = RecordResult(back, result);
        outcomes.push_back(Ok(replayed));
    }
    EXPECT_EQ(outcomes, (std::vector<Recorded>{Recorded::AlreadyWritten, Recorded::Written,
                                               Recorded::Written}));
    auto exported = ExportResults(*owner);
    ASSERT_EQ(Ok(exported).size(), 3u);
    auto status = StatusOfQueue(*owner);
    EXPECT_EQ(Ok(status).configured, 2);
    EXPECT_TRUE(status->needsCheck.empty());
    EXPECT_EQ(status->pending, 1);
}

}  // namespace
