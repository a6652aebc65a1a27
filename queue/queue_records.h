// What the queue holds and gives back: the rows of a line's file, a station's result for a
// row, and what status and export read. Plain records.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One row of a batch file, as the queue keeps it.
struct QueueRow {
    long long row = 0;     // the queue's number for it, from 1 (0 before it is imported)
    int fileRow = 0;       // its row in the file it came from, from 1
    std::string mode;      // "dhcp", "pppoe" or "static"
    std::string user;      // PPPoE user name
    std::string password;  // PPPoE password: held by the station only, wiped after use
    std::string ip;
    std::string mask;
    std::string gateway;
    std::string mac;  // the only device it is for, as aa:bb:cc:dd:ee:ff; empty: any device
    std::string label;
};

// A row a station claimed for the device on one of its ports.
struct ClaimedRow {
    QueueRow row;
    int attempt = 0;  // this claim's attempt of the row, from 1
};

// The row that has a device, or the device's own row, when a claim gives it none.
struct DeviceHolder {
    long long row = 0;
    std::string state;  // "pending", "claimed", "configured", "needs-check" or "failed"
    std::string station;
    std::string port;
    std::string cause;  // the row's last cause word, when it has one
};

struct Claim {
    enum class Kind {
        Claimed,   // `claimed` is the device's row
        NoneLeft,  // no pending row this device may take
        Taken,     // the device is configured, in hand, waiting for a check, or its own row
                   // is failed: `holder` says which row and where
        Busy,      // the device's own row is being claimed by another claim this moment
    } kind = Kind::NoneLeft;
    ClaimedRow claimed{};
    DeviceHolder holder{};
};

// What the station does with the row after an attempt.
enum class RecordKind {
    Configured,  // final: the device has the row; its password is cleared from the queue
    Failed,      // final, with its cause
    Retry,       // the station tries the same device again: the row stays in its hand
    Release,     // the row goes back to pending for any device
};

// One attempt's result, written once: the row and the attempt are its key.
struct QueueResult {
    long long row = 0;
    int attempt = 0;
    RecordKind kind = RecordKind::Failed;
    std::string cause;  // "configured", or the cause word of the failure
    std::string station;
    std::string port;
    std::string mac;      // the device's
    std::string address;  // where the device answered
    std::string time;     // the station's local time, as its log writes it
};

enum class Recorded {
    Written,
    AlreadyWritten,  // the same row and attempt were written before: nothing changed
    // Kept as history, but the row had moved on (requeued and claimed again, or final): the
    // row itself was left as it was.
    Superseded,
    // Kept as history, but the device's MAC is configured on another row: the row was left.
    DeviceTaken,
    UnknownAttempt,  // no such row, or that attempt was never claimed
};

// A row in a station's hand or waiting for a check.
struct HeldRow {
    long long row = 0;
    std::string station;
    std::string port;
    std::string mac;
    int attempt = 0;
    std::int64_t since = 0;     // claimed, seconds since the epoch
    std::int64_t lastBeat = 0;  // the station's last heartbeat for it
};

// What a station reads of the queue itself.
struct QueueSettings {
    std::string id;        // the queue's own, made with it: a station's log names its queue
    int silentAfter = 60;  // seconds without a heartbeat before a station's rows need a check
};

struct QueueStatus {
    int silentAfter = 60;  // the queue's setting (QueueSettings)
    long long pending = 0;
    long long configured = 0;
    std::vector<HeldRow> inHand;
    std::map<std::string, long long> failedByCause;
    std::vector<HeldRow> needsCheck;
};

// One attempt as export writes it: the results log's columns, then port, station and the
// attempt; the label and the row in its file for a reader who wants them.
struct ExportedResult {
    std::string time;
    long long row = 0;
    std::string mac;
    std::string address;
    std::string mode;
    std::string user;
    std::string ip;
    std::string mask;
    std::string gateway;
    std::string result;  // the cause word
    std::string port;
    std::string station;
    int attempt = 0;
    std::string label;
    int fileRow = 0;
};

struct RequeueOutcome {
    long long row = 0;
    enum class Kind {
        Requeued,
        AlreadyPending,
        InHand,      // claimed by a station now: refused
        Configured,  // its device has it: refused
        NoSuchRow,
        DeviceTaken,  // its bound MAC is configured or bound on another open row: refused
    } kind = Kind::Requeued;
};
