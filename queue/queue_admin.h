// What the line's operator reads and changes: the queue's status, the results as the log
// writes them, and rows put back. These read the tables, which a station's role may not:
// they are for the queue's owner. None of them reads a password.
#pragma once

#include <vector>

#include "queue/pg_session.h"
#include "queue/queue_records.h"

// Pending, in hand (station, port, since), configured, failed by cause, needs-check. It does
// not sweep: SweepSilent() first, for rows of a station that stopped to show as needs-check.
Outcome<QueueStatus> StatusOfQueue(PgConnection& connection);

// The seconds a station may stay silent before its rows become needs-check (2 to 86400; a
// minute when the queue is made). Refused (Invalid) outside that range.
Outcome<Done> SetSilentAfter(PgConnection& connection, int seconds);

// Every attempt in the order it was written.
Outcome<std::vector<ExportedResult>> ExportResults(PgConnection& connection);

// Puts failed and needs-check rows back to pending (a row bound to a MAC stays bound), in one
// transaction: when any row cannot be put back (in a station's hand, configured, unknown, or
// its MAC is bound or configured on another row now) none is, and the outcomes say why.
Outcome<std::vector<RequeueOutcome>> RequeueRows(PgConnection& connection,
                                                 const std::vector<long long>& rows);
