/*
 * Ties a results log to its batch by a digest of the rows, and reads back from the log which rows
 * and devices are already configured. Both sides number the rows from 1 in the plan's order.
 */
#include "cli/batch/log_resume.h"

#include <QCryptographicHash>
#include <charconv>
#include <vector>

#include "base/mac_address.h"
#include "cli/batch/log_records.h"

namespace {

// The end marks keep neighbouring fields apart: without them "ab" then "c" would hash the same as
// "a" then "bc".
constexpr char kFieldEnd = '\x1f';
constexpr char kRowEnd = '\x1e';

}  // namespace

std::string RowsDigest(const BatchPlan& plan) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (size_t i = 0; i < plan.jobs.size() && i < plan.rows.size(); ++i) {
        const CheckedJob& job = plan.jobs[i];
        const BatchRow& row = plan.rows[i];
        // The choice and order of these fields are part of the digest: a change here makes
        // existing logs count as logs of other rows.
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
    const auto problem = ForEachLogRecord(text, [&](const LogRecord& record) {
        const std::string& rowText = record["row"];
        int row = 0;
        const auto [at, error] =
            std::from_chars(rowText.data(), rowText.data() + rowText.size(), row);
        // The whole field must be a number in range: with 5 rows, "3x", an empty field, "0" and
        // "6" are all refused, which ends the reading with an error.
        if (error != std::errc() || at != rowText.data() + rowText.size() || row < 1 ||
            row > rowCount)
            return false;
        if (record["result"] != "configured")
            return true;
        done.rows.insert(row);
        // A MAC that cannot be normalised is left out, but its row still counts as done.
        if (auto normalised = NormalisedMac(record["mac"]))
            done.macs.insert(*normalised);
        return true;
    });
    if (problem)
        return *problem;
    return done;
}
