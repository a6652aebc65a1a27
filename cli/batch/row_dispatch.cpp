#include "cli/batch/row_dispatch.h"

RowDispatch::Taken RowDispatch::Take(const std::string& mac, const std::string& port) {
    using Kind = Taken::Kind;
    if (!mac.empty()) {
        if (auto known = m_results.find(mac); known != m_results.end())
            return {Kind::Known, nullptr, known->second};
        if (auto held = m_inHand.find(mac); held != m_inHand.end())
            return {Kind::InHand, nullptr, {}, held->second};
    }
    if (!RowsLeft())
        return {Kind::NoneLeft};
    const RowSource::Claim claim = m_rows.ClaimFor(mac, port);
    switch (claim.kind) {
        case RowSource::Claim::Kind::Row:
            break;
        case RowSource::Claim::Kind::Configured:
            return {Kind::Known, nullptr, "configured", {}, true, claim.note};
        case RowSource::Claim::Kind::NoRow:
            return {m_rows.Left() > 0 ? Kind::NotForIt : Kind::NoneLeft};
        case RowSource::Claim::Kind::Held:
            return {Kind::Held, nullptr, {}, {}, false, claim.note};
        case RowSource::Claim::Kind::Unavailable:
            return {Kind::Unavailable, nullptr, {}, {}, false, claim.note};
    }
    if (!mac.empty())
        m_inHand[mac] = port;
    ++m_given;
    return {Kind::Row, claim.row};
}

void RowDispatch::Record(const SourceRow& row, const ResultRecord& attempt, bool final) {
    m_rows.Record(row, attempt, final);
    if (!final || attempt.mac.empty())
        return;
    m_inHand.erase(attempt.mac);
    m_results[attempt.mac] = attempt.result;
}
