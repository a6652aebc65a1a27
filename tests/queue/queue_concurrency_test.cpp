// Many claimers at once: rows locked by one claim are stepped over by the others, never
// waited for, and no row or device is given twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "queue_fixture.h"

namespace {

TEST_F(QueueTest, ARowLockedByAnotherClaimIsSteppedOverNotWaitedFor) {
    const ImportDone done = Import({Row(1), Row(2)});
    PgConnection locker = Connect();
    auto begun = PgTransaction::Begin(locker);
    ASSERT_TRUE(begun.ok());
    auto locked = locker.Exec("SELECT id FROM tarnvex_queue.rows WHERE id = $1 FOR UPDATE",
                              {std::to_string(done.firstRow)});
    Ok(locked);
    // A claim that waited for the lock would be cut off here.
    PgConnection claimer = Connect();
    auto limited = claimer.Exec("SET statement_timeout = '5s'");
    Ok(limited);
    auto claim = ClaimRow(claimer, "st-a", "p1", Mac(1));
    ASSERT_EQ(Ok(claim).kind, Claim::Kind::Claimed);
    EXPECT_EQ(claim->claimed.row.row, done.lastRow);
}

TEST_F(QueueTest, ConcurrentClaimersNeverGetOneRowTwice) {
    constexpr int kRows = 600;
    constexpr int kClaimers = 32;
    Import(UnboundRows(kRows));
    std::mutex lock;
    std::vector<long long> claimed;
    std::vector<std::string> errors;
    std::vector<std::thread> claimers;
    for (int t = 0; t < kClaimers; ++t) {
        claimers.emplace_back([&, t] {
            auto connection = PgConnection::Open(server.Conninfo());
            if (!connection) {
                std::lock_guard<std::mutex> hold(lock);
                errors.push_back(connection.error().message);
                return;
            }
            const std::string station = "st-" + std::to_string(t);
            for (int device = 0;; ++device) {
                auto claim = ClaimRow(connection.value(), station, "p1", Mac(t * 100 + device));
                std::lock_guard<std::mutex> hold(lock);
                if (!claim) {
                    errors.push_back(claim.error().message);
                    return;
                }
                if (claim->kind != Claim::Kind::Claimed)
                    return;
                claimed.push_back(claim->claimed.row.row);
            }
        });
    }
    for (std::thread& claimer : claimers)
        claimer.join();
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(claimed.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(std::set<long long>(claimed.begin(), claimed.end()).size(),
              static_cast<size_t>(kRows));
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows WHERE state = 'claimed'"
                    " AND attempt = 1"),
              std::to_string(kRows));
}

// One device seen at once on the ports of many stations (a MAC cloned, or read wrongly) gets
// one row: the unique index decides between claims that race.
TEST_F(QueueTest, OneDeviceClaimedAtOnceEverywhereGetsOneRow) {
    constexpr int kClaimers = 16;
    Import(UnboundRows(kClaimers));
    std::mutex lock;
    std::vector<Claim::Kind> kinds;
    std::vector<std::string> errors;
    std::vector<std::thread> claimers;
    for (int t = 0; t < kClaimers; ++t) {
        claimers.emplace_back([&, t] {
            auto connection = PgConnection::Open(server.Conninfo());
            if (!connection)
                return;
            auto claim = ClaimRow(connection.value(), "st-" + std::to_string(t), "p1", Mac(1));
            std::lock_guard<std::mutex> hold(lock);
            if (claim)
                kinds.push_back(claim->kind);
            else
                errors.push_back(claim.error().message);
        });
    }
    for (std::thread& claimer : claimers)
        claimer.join();
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(kinds.size(), static_cast<size_t>(kClaimers));
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Claim::Kind::Claimed), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows WHERE state = 'claimed'"), "1");
    EXPECT_EQ(Value("SELECT count(*) FROM tarnvex_queue.rows WHERE state = 'pending'"),
              std::to_string(kClaimers - 1));
}

}  // namespace
