#include "cli/queue/queue_log.h"

#include <QCryptographicHash>
#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include "cli/batch/log_records.h"
#include "cli/batch/own_network_port.h"

namespace {

template <class Number>
std::optional<Number> NumberOf(const std::string& text) {
    Number value{};
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || at != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

}  // namespace

std::string QueueLogDigest(const std::string& queueId) {
    const std::string identity = "tarnvex-mini queue " + queueId;
    return "sha256:" + QCryptographicHash::hash(
                           QByteArrayView(identity.data(), static_cast<qsizetype>(identity.size())),
                           QCryptographicHash::Sha256)
                           .toHex()
                           .toStdString();
}

std::string QueueKeepPath(const std::string& markerDir, const std::string& queueId) {
    // The digest's first 16 digits: a name of the queue's own that holds nothing from outside.
    return markerDir + "/tarnvex-mini-cli-queue-" + QueueLogDigest(queueId).substr(7, 16) + ".csv";
}

std::string QueuePortName(const std::string& port) {
    return port.empty() ? kOwnNetworkPort : port;
}

std::variant<std::vector<QueueResult>, std::string> AttemptsInLog(std::string_view text) {
    std::vector<QueueResult> attempts;
    const auto problem = ForEachLogRecord(text, [&attempts](const LogRecord& value) {
        const auto row = NumberOf<long long>(value["row"]);
        const auto attempt = NumberOf<int>(value["attempt"]);
        if (!row || !attempt || value["result"].empty() || value["station"].empty() ||
            value["time"].empty())
            return false;
        QueueResult result;
        result.row = *row;
        result.attempt = *attempt;
        result.cause = value["result"];
        result.kind = result.cause == "configured" ? RecordKind::Configured : RecordKind::Failed;
        result.station = value["station"];
        result.port = QueuePortName(value["port"]);
        result.mac = value["mac"];
        result.address = value["address"];
        result.time = value["time"];
        attempts.push_back(std::move(result));
        return true;
    });
    if (problem)
        return *problem;
    // An attempt that its station followed with the row's next one was a retry.
    std::map<std::pair<long long, std::string>, std::vector<size_t>> byRow;
    for (size_t i = 0; i < attempts.size(); ++i)
        byRow[{attempts[i].row, attempts[i].station}].push_back(i);
    for (const auto& [key, lines] : byRow) {
        for (size_t k = 0; k < lines.size(); ++k) {
            QueueResult& earlier = attempts[lines[k]];
            if (earlier.kind == RecordKind::Configured)
                continue;
            for (size_t later = k + 1; later < lines.size(); ++later) {
                if (attempts[lines[later]].attempt == earlier.attempt + 1)
                    earlier.kind = RecordKind::Retry;
            }
        }
    }
    return attempts;
}
