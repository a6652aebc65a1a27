#include "cli/batch/row_dispatch.h"

RowDispatch::Taken RowDispatch::Take(const std::string& mac, const std::string& port) {
    if (!mac.empty()) {
        if (auto known = m_results.find(mac); known != m_results.end())
            return {Taken::Kind::Known, nullptr, known->second, {}};
        if (auto held = m_inHand.find(mac); held != m_inHand.end())
            return {Taken::Kind::InHand, nullptr, {}, held->second};
    }
    if (!RowsLeft())
        return {Taken::Kind::NoneLeft};
    if (!mac.empty())
        m_inHand[mac] = port;
    ++m_given;
    return {Taken::Kind::Row, &m_rows.Take()};
}

void RowDispatch::Finish(const SourceRow& row, const std::string& mac, const std::string& result) {
    m_rows.Finish(row, result);
    if (mac.empty())
        return;
    m_inHand.erase(mac);
    m_results[mac] = result;
}
