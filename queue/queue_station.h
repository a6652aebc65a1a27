// What a station does with the queue: claim a row for the device on a port, record each
// attempt's result, beat for the rows in its hand. All of it through the queue's functions,
// so the station's role needs no right on the tables.
#pragma once

#include <string>
#include <vector>

#include "queue/pg_session.h"
#include "queue/queue_records.h"

// A connection to a queue of this program's version.
Outcome<PgConnection> OpenQueue(const std::string& conninfo);

// In one transaction: the pending row bound to `mac` (any form NormalisedMac takes), else the
// first pending row bound to no device, both stepping over rows another claim has locked. A
// device configured, in hand or waiting for a check anywhere is refused by the queue's
// unique index and comes back as Taken. The claimed row's password is the caller's to wipe.
Outcome<Claim> ClaimRow(PgConnection& connection, const std::string& station,
                        const std::string& port, const std::string& mac);

// Writes one attempt's result. The same row and attempt written again change nothing
// (AlreadyWritten), so a station that kept results while the server was away writes them
// all again, in their order, when it is back.
Outcome<Recorded> RecordResult(PgConnection& connection, const QueueResult& result);

// The queue's identity and how long a station may stay silent, for a station to beat in
// time (every quarter of it, say).
Outcome<QueueSettings> SettingsOfQueue(PgConnection& connection);

// Refreshes the heartbeat of the rows `station` holds; how many it holds.
Outcome<int> Heartbeat(PgConnection& connection, const std::string& station);

// Rows held by a station that has not beaten for the queue's silent time (a minute unless
// SetSilentAfter changed it) become needs-check; their numbers.
Outcome<std::vector<long long>> SweepSilent(PgConnection& connection);

// The rows `station` has in hand or left waiting for a check (in order): those whose results
// it may still owe the queue when it starts again.
Outcome<std::vector<long long>> RowsHeldBy(PgConnection& connection, const std::string& station);

// How many rows are pending, for any device.
Outcome<long long> PendingLeft(PgConnection& connection);

// "configured", "failed", "retry", "release".
const char* RecordKindName(RecordKind kind);
