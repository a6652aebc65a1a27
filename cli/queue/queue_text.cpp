#include "cli/queue/queue_text.h"

#include <QJsonArray>
#include <ctime>

namespace {

std::string Plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string HeldLine(const HeldRow& row, std::int64_t now, bool silent) {
    std::string line = "  row " + std::to_string(row.row) + ": station " + row.station + ", port " +
                       row.port + ", device " + row.mac + ", attempt " +
                       std::to_string(row.attempt) + ", since " + LogTimeOf(row.since);
    if (silent)
        return line + ", its last heartbeat " + LogTimeOf(row.lastBeat);
    const std::int64_t ago = now > row.lastBeat ? now - row.lastBeat : 0;
    return line + ", heartbeat " + std::to_string(ago) + " s ago";
}

QJsonArray HeldArray(const std::vector<HeldRow>& rows) {
    QJsonArray array;
    for (const HeldRow& row : rows)
        array.append(QJsonObject{{"row", static_cast<qint64>(row.row)},
                                 {"station", QString::fromStdString(row.station)},
                                 {"port_name", QString::fromStdString(row.port)},
                                 {"mac", QString::fromStdString(row.mac)},
                                 {"attempt", row.attempt},
                                 {"since", QString::fromStdString(LogTimeOf(row.since))},
                                 {"last_beat", QString::fromStdString(LogTimeOf(row.lastBeat))}});
    return array;
}

}  // namespace

std::string LogTimeOf(std::int64_t seconds) {
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&at, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

std::vector<std::string> StatusLines(const QueueStatus& status, std::int64_t now) {
    long long failed = 0;
    std::string causes;
    for (const auto& [cause, count] : status.failedByCause) {
        failed += count;
        causes += (causes.empty() ? "" : ", ") + std::to_string(count) + " " + cause;
    }
    std::vector<std::string> lines{
        "pending: " + std::to_string(status.pending),
        "in hand: " + std::to_string(status.inHand.size()),
    };
    for (const HeldRow& row : status.inHand)
        lines.push_back(HeldLine(row, now, false));
    lines.push_back("configured: " + std::to_string(status.configured));
    lines.push_back("failed: " + std::to_string(failed) +
                    (causes.empty() ? "" : " (" + causes + ")"));
    lines.push_back("needs-check: " + std::to_string(status.needsCheck.size()) +
                    (status.needsCheck.empty()
                         ? ""
                         : " (their stations stopped beating for " +
                               Plural(status.silentAfter, "second", "seconds") +
                               ": the devices may be half-configured; queue requeue puts a "
                               "row back once its device is checked)"));
    for (const HeldRow& row : status.needsCheck)
        lines.push_back(HeldLine(row, now, true));
    return lines;
}

QJsonObject StatusObject(const QueueStatus& status) {
    QJsonObject failed;
    for (const auto& [cause, count] : status.failedByCause)
        failed[QString::fromStdString(cause)] = static_cast<qint64>(count);
    return QJsonObject{{"step", "queue-status"},
                       {"pending", static_cast<qint64>(status.pending)},
                       {"in_hand", HeldArray(status.inHand)},
                       {"configured", static_cast<qint64>(status.configured)},
                       {"failed", failed},
                       {"needs_check", HeldArray(status.needsCheck)},
                       {"silent_after", status.silentAfter}};
}

ResultRecord ExportedRecord(const ExportedResult& r) {
    ResultRecord record;
    record.time = r.time;
    record.row = static_cast<int>(r.row);
    record.mac = r.mac;
    record.address = r.address;
    record.mode = r.mode;
    record.user = r.user;
    record.ip = r.ip;
    record.mask = r.mask;
    record.gateway = r.gateway;
    record.result = r.result;
    record.attempt = r.attempt;
    record.label = r.label;
    record.port = r.port;
    record.station = r.station;
    return record;
}

std::string ExportText(const std::string& queueDigest, const std::vector<ExportedResult>& results) {
    std::string text = RowsRecordLine(queueDigest) + "\n" + kQueueResultsHeader + "\n";
    for (const ExportedResult& result : results)
        text += ResultLine(ExportedRecord(result), true, true) + "\n";
    return text;
}
