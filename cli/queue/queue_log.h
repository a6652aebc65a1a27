// A station's results log on the line's queue: the same lines as a batch's, with the port and
// the station's name, where the row is the queue's number for it and the attempt the row's in
// the queue. The log is where a station keeps its results while the queue cannot be reached,
// and what it writes to the queue again when it starts. Pure: text in, values out.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "queue/queue_records.h"

// What the log's first line records of the queue (in place of a batch's rows): a digest of
// the queue's identity, so that the logs of one queue go on from each other and no other
// batch's or queue's log is taken for them.
std::string QueueLogDigest(const std::string& queueId);

// The file a station keeps its results in when no --log is given: beside the runtime marker
// (in `markerDir`), one per queue.
std::string QueueKeepPath(const std::string& markerDir, const std::string& queueId);

// The port a station names in the queue: its own, or for the machine's own network (no
// port), kOwnNetworkPort.
std::string QueuePortName(const std::string& port);

// Every attempt of the log's lines (kQueueResultsHeader's columns), in the log's order, as
// the queue records them: `configured` as Configured, an attempt that a later line of the
// same row and station follows with the next attempt as Retry, any other as Failed (the
// station that wrote it has ended, so no further attempt follows). A last line without its
// line end (a write cut short) says nothing. Why not, naming the line, when a line is not
// one of the columns.
std::variant<std::vector<QueueResult>, std::string> AttemptsInLog(std::string_view text);
