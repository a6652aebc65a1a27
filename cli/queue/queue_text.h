// What `queue status` and `queue export` print, from what the queue gave. Pure: records in,
// text or JSON out; nothing of a password is in what they are given.
#pragma once

#include <QJsonObject>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/batch/results_log.h"
#include "queue/queue_records.h"

// Seconds since the epoch as the results log writes a time, in local time.
std::string LogTimeOf(std::int64_t seconds);

// The status for people, a line each: the counts, then each row in hand and each row that
// needs a check, with its station, port, device and since when (and the last heartbeat,
// `now` being the time of the status).
std::vector<std::string> StatusLines(const QueueStatus& status, std::int64_t now);
// The same as one JSON object (step "queue-status").
QJsonObject StatusObject(const QueueStatus& status);

// One attempt as a station's results log writes it (kQueueResultsHeader's columns).
ResultRecord ExportedRecord(const ExportedResult& result);
// The export's whole text: the record of the queue, the columns, a line per attempt.
std::string ExportText(const std::string& queueDigest, const std::vector<ExportedResult>& results);
