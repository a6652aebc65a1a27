// Claims per second from the queue: 32 claimers, each on a connection of its own, take all of
// 10,000 pending rows of a private PostgreSQL server (Unix socket, fsync off), each claim a
// transaction of its own for a device of its own, until none is left; no row may be claimed
// twice (checked every run). Beside it, the floor: the same claimers with the bare claim as
// the platform notes measured it with pgbench, one UPDATE of a table with a partial index on
// its pending rows, "WHERE id = (SELECT id ... WHERE state = 'pending' ORDER BY id LIMIT 1 FOR
// UPDATE SKIP LOCKED)", which neither looks for a row bound to the device nor keeps one
// device to one row nor hands back a password.
// Goal: at least 0.8 times the floor's claims per second.
//
//   unshare --net sh -c 'ip link set lo up && build/release/bench/bench_queue_claims'
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/statement.h"
#include "private_pg_server.h"
#include "queue/queue_import.h"
#include "queue/queue_schema.h"
#include "queue/queue_station.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 10000;
constexpr int kClaimers = 32;

std::string Mac(int n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:00:%02x:%02x:%02x:%02x", (n >> 24) & 0xff,
                  (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff);
    return text;
}

PgResult Must(Outcome<PgResult> outcome) {
    if (!outcome)
        throw std::runtime_error(outcome.error().message);
    return std::move(outcome.value());
}

// The server, the owner's connection and one connection per claimer, for the whole program.
struct Bench {
    Bench() {
        std::string why;
        if (!server.Init(&why) || !server.Start(&why))
            throw std::runtime_error(why);
        auto connection = PgConnection::Open(server.Conninfo());
        if (!connection)
            throw std::runtime_error(connection.error().message);
        owner = std::make_unique<PgConnection>(std::move(connection.value()));
        if (auto made = InitQueue(*owner); !made)
            throw std::runtime_error(made.error().message);
        Must(owner->Exec(
            "CREATE TABLE bench_floor (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
            " state text NOT NULL DEFAULT 'pending', device_mac text, station text, port text,"
            " claimed_at timestamptz)"));
        Must(
            owner->Exec("CREATE INDEX bench_floor_pending ON bench_floor (id)"
                        " WHERE state = 'pending'"));
        for (int i = 0; i < kClaimers; ++i) {
            auto claimer = PgConnection::Open(server.Conninfo());
            if (!claimer)
                throw std::runtime_error(claimer.error().message);
            claimers.push_back(std::make_unique<PgConnection>(std::move(claimer.value())));
        }
    }

    // The queue with kRows pending rows bound to no device, as an import leaves them.
    void FillQueue() {
        Must(
            owner->Exec("TRUNCATE tarnvex_queue.attempts, tarnvex_queue.secrets,"
                        " tarnvex_queue.rows, tarnvex_queue.imports RESTART IDENTITY"));
        std::vector<QueueRow> rows(kRows);
        for (int i = 0; i < kRows; ++i) {
            rows[i].fileRow = i + 1;
            rows[i].mode = "pppoe";
            rows[i].user = "user" + std::to_string(i) + "@isp";
            rows[i].password = "pw" + std::to_string(i);
        }
        const std::string name = "rows" + std::to_string(++imports) + ".csv";
        if (auto done = ImportRows(*owner, {name, FileDigest(name)}, rows); !done)
            throw std::runtime_error(done.error().message);
        Must(owner->Exec("ANALYZE tarnvex_queue.rows"));
    }

    void FillFloor() {
        Must(owner->Exec("TRUNCATE bench_floor RESTART IDENTITY"));
        Must(
            owner->Exec("INSERT INTO bench_floor (state) SELECT 'pending'"
                        " FROM generate_series(1, $1::integer)",
                        {std::to_string(kRows)}));
        Must(owner->Exec("ANALYZE bench_floor"));
    }

    PrivatePgServer server;
    std::unique_ptr<PgConnection> owner;
    std::vector<std::unique_ptr<PgConnection>> claimers;
    int imports = 0;
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

// One claim by claimer `c` for its device `n`: the row's number, or 0 when none is left.
using ClaimOne = long long (*)(PgConnection& connection, int c, int n);

long long QueueClaim(PgConnection& connection, int c, int n) {
    auto claim = ClaimRow(connection, "st-" + std::to_string(c), "p1", Mac(c * 1000000 + n));
    if (!claim)
        throw std::runtime_error(claim.error().message);
    return claim->kind == Claim::Kind::Claimed ? claim->claimed.row.row : 0;
}

long long FloorClaim(PgConnection& connection, int c, int n) {
    PgResult claimed = Must(connection.Exec(
        "UPDATE bench_floor f SET state = 'claimed', device_mac = $1, station = $2, port = $3,"
        " claimed_at = now() WHERE f.id = (SELECT id FROM bench_floor WHERE state = 'pending'"
        " ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING f.id",
        {Mac(c * 1000000 + n), "st-" + std::to_string(c), "p1"}));
    return claimed.Rows() ? claimed.Number(0, 0) : 0;
}

// All claimers until none is left; the time it took, and whether a row was claimed twice.
void RunClaimers(benchmark::State& state, void (Bench::*fill)(), ClaimOne claimOne) {
    Bench& bench = TheBench();
    long long claims = 0;
    for (auto _ : state) {
        (bench.*fill)();
        std::mutex lock;
        std::vector<long long> claimed;
        claimed.reserve(kRows);
        std::string error;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int c = 0; c < kClaimers; ++c) {
            threads.emplace_back([&, c] {
                std::vector<long long> mine;
                while (!go.load())
                    std::this_thread::yield();
                try {
                    for (int n = 0;; ++n) {
                        const long long row = claimOne(*bench.claimers[c], c, n);
                        if (!row)
                            break;
                        mine.push_back(row);
                    }
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> hold(lock);
                    error = e.what();
                }
                std::lock_guard<std::mutex> hold(lock);
                claimed.insert(claimed.end(), mine.begin(), mine.end());
            });
        }
        const Clock::time_point start = Clock::now();
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (claimed.size() != kRows ||
            std::set<long long>(claimed.begin(), claimed.end()).size() != kRows) {
            state.SkipWithError("a row was claimed twice, or not at all");
            return;
        }
        claims += kRows;
    }
    state.counters["claims_per_s"] =
        benchmark::Counter(static_cast<double>(claims), benchmark::Counter::kIsRate);
}

void BM_QueueClaims(benchmark::State& state) {
    RunClaimers(state, &Bench::FillQueue, QueueClaim);
}

void BM_FloorClaims(benchmark::State& state) {
    RunClaimers(state, &Bench::FillFloor, FloorClaim);
}

BENCHMARK(BM_QueueClaims)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorClaims)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::StateComparison(
        "claims per second, 32 claimers on 10,000 rows, none claimed twice",
        "the bare UPDATE ... WHERE id = (SELECT ... FOR UPDATE SKIP LOCKED) of a table with a "
        "partial index on its pending rows, same claimers and rows");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
