// Adding a file's rows to the queue: all of them in one transaction, or none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "queue/pg_session.h"
#include "queue/queue_records.h"

// Which file the rows came from. The digest identifies its rows: a file imported once is
// refused the second time, so that a repeated import never gives its accounts twice.
struct ImportSource {
    std::string name;    // as the user gave it
    std::string digest;  // of the file's text, e.g. FileDigest()
};

struct ImportDone {
    long long import = 0;    // the import's number
    long long firstRow = 0;  // the queue's numbers of the rows, in the file's order
    long long lastRow = 0;
};

// SHA-256 of `text`, in hex.
std::string FileDigest(std::string_view text);

// What keeps `rows` out of a queue before anything is sent, naming the file's row (never a
// field's text): no rows, an unknown mode, a bad MAC, a MAC bound to two rows. Pure.
std::optional<std::string> RowsProblem(const std::vector<QueueRow>& rows);

// Adds `rows` (their MACs in any form NormalisedMac takes), all or nothing. Refused as a
// Conflict: a file imported before, or a row bound to a MAC that the queue has configured or
// that another open row is bound to. The PPPoE passwords go to the table only stations read.
Outcome<ImportDone> ImportRows(PgConnection& connection, const ImportSource& source,
                               const std::vector<QueueRow>& rows);
