// The rows of a line's queue as a station's source (row_source.h): a port with a device ready
// claims the row in one transaction of the queue's (the row bound to the device's MAC, else
// the first pending row for any device), every attempt's result goes to the queue (its cause
// word, attempt, port and station), and a tick of the batch loop beats for the rows in hand
// and sweeps the rows of silent stations into needs-check. A device configured in the queue
// is not configured again on any station: the queue's unique index refuses its claim.
//
// The server may go away. A claim then waits (the port looks for its device again later),
// and the results of the devices in hand are kept, in order, in memory and in the station's
// results log (the devices' processes write that), and written when the server is back; a
// station started again writes its log's results once more, and the queue takes each
// attempt once (its records are keyed by row and attempt).
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch/periodic_tasks.h"
#include "cli/batch/row_source.h"
#include "cli/progress.h"
#include "queue/pg_session.h"
#include "queue/queue_records.h"

class QueueRows : public RowSource {
  public:
    // `conninfo`: libpq's words (wiped when this ends); `station`: the station's name.
    QueueRows(std::string conninfo, std::string station, Progress& progress);
    ~QueueRows() override;
    QueueRows(const QueueRows&) = delete;
    QueueRows& operator=(const QueueRows&) = delete;

    // Connects and reads the queue's settings; false, with *error set, when the queue cannot
    // be used (no server, no queue, another version, no right to it).
    bool Open(std::string* error);
    const QueueSettings& Settings() const { return m_settings; }
    // Where it is connected, for people (no password).
    const std::string& Where() const { return m_where; }

    // The attempts of the station's log (queue_log.h) of the rows the queue says the station
    // still holds, written again: the queue takes those it lacks. False, with *error set,
    // when the log's lines cannot be read or the queue cannot say.
    bool WriteLogAgain(std::string_view logText, std::string* error);

    Claim ClaimFor(const std::string& mac, const std::string& port) override;
    const SourceRow* NextForAny() override { return nullptr; }
    int Left() const override;
    int Count() const override { return 0; }
    bool Shared() const override { return true; }
    void Record(const SourceRow& row, const ResultRecord& attempt, bool final) override;

    // What the batch loop does every quarter of the queue's silent time (at most 5 s): the
    // heartbeat, the sweep, the results kept while the server was away, and the pending rows.
    void Schedule(PeriodicTasks& tasks);
    void OnTick();

    // After the loop: waits for the server until every kept result is written, or a stop is
    // asked for. True when none is left unwritten.
    bool Drain(const std::string& logPath);
    size_t Unwritten() const { return m_unwritten.size(); }

    // How long after a failed connection the next is tried (tests shorten it).
    void SetReconnectPause(std::chrono::milliseconds pause) { m_reconnectPause = pause; }

  private:
    bool Connected() const { return m_connection.has_value(); }
    bool Reconnect();
    void Lost(const QueueError& error);
    // Writes the kept results in order; false when the server cannot be reached.
    bool Flush();
    void RefreshPending();
    std::optional<SourceRow> RowOf(ClaimedRow& claimed, std::string* why);
    std::string HolderNote(const DeviceHolder& holder) const;

    std::string m_conninfo;
    std::string m_station;
    Progress& m_progress;
    std::optional<PgConnection> m_connection;
    QueueSettings m_settings;
    std::string m_where;
    long long m_pending = 0;
    std::map<long long, std::unique_ptr<SourceRow>> m_rows;  // in hand, by the queue's number
    std::vector<long long> m_ended;  // rows whose final result came: let go at the next claim
    std::deque<QueueResult> m_unwritten;
    bool m_toldLost = false;
    std::chrono::milliseconds m_reconnectPause{5000};
    std::chrono::steady_clock::time_point m_nextConnect{};
};
