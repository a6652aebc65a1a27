#include "cli/batch/log_resume.h"

#include <QCryptographicHash>
#include <charconv>
#include <vector>

#include "base/mac_address.h"

namespace {

constexpr char kFieldEnd = '\x1f';
constexpr char kRowEnd = '\x1e';

}  // namespace

std::string RowsDigest(const BatchPlan& plan) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (size_t i = 0; i < plan.jobs.size() && i < plan.rows.size(); ++i) {
        const CheckedJob& job = plan.jobs[i];
        const BatchRow& row = plan.rows[i];
        for (const std::string* field : {&job.mode, &row.input.user, &job.staticIp, &job.staticMask,
                                         &job.staticGateway, &row.mac, &row.label}) {
            hash.addData(QByteArrayView(field->data(), static_cast<qsizetype>(field->size())));
            hash.addData(QByteArrayView(&kFieldEnd, 1));
        }
        hash.addData(QByteArrayView(&kRowEnd, 1));
    }
    return "sha256:" + hash.result().toHex().toStdString();
}

std::variant<ConfiguredBefore, std::string> ConfiguredInLog(std::string_view text, int rowCount) {
    ConfiguredBefore done;
    std::vector<std::string> header;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            break;  // cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (++lineNumber == 1 || line.empty() || line[0] == '#')
            continue;  // the record of the rows (checked when the log was opened)
        auto fields = SplitCsvLine(line);
        const auto notALine = [&] {
            return "line " + std::to_string(lineNumber) +
                   " of the results log is not a line of its columns; mend it, or give a new "
                   "file";
        };
        if (!fields)
            return notALine();
        if (header.empty()) {
            header = std::move(*fields);
            continue;
        }
        if (fields->size() != header.size())
            return notALine();
        std::string rowText, mac, result;
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == "row")
                rowText = (*fields)[i];
            else if (header[i] == "mac")
                mac = (*fields)[i];
            else if (header[i] == "result")
                result = (*fields)[i];
        }
        int row = 0;
        const auto [at, error] =
            std::from_chars(rowText.data(), rowText.data() + rowText.size(), row);
        if (error != std::errc() || at != rowText.data() + rowText.size() || row < 1 ||
            row > rowCount)
            return notALine();
        if (result != "configured")
            continue;
        done.rows.insert(row);
        if (auto normalised = NormalisedMac(mac))
            done.macs.insert(*normalised);
    }
    return done;
}
