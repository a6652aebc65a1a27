#include "cli/batch/row_source.h"

FileRows::FileRows(BatchPlan plan, const ConfiguredBefore& before) : m_configuredMacs(before.macs) {
    m_rows.reserve(plan.jobs.size());
    for (size_t i = 0; i < plan.jobs.size(); ++i) {
        const BatchRow& row = plan.rows[i];
        m_rows.push_back(
            {static_cast<int>(i) + 1, plan.jobs[i], row.input.user, row.mac, row.label});
        if (!row.mac.empty())
            m_bound.emplace(row.mac, i);
        const bool done = before.rows.count(static_cast<int>(i) + 1) > 0;
        m_claimed.push_back(done);
        if (!done)
            ++m_left;
    }
    WipeWrittenPasswords(plan);
}

const SourceRow* FileRows::NextForAny() {
    while (m_nextForAny < m_rows.size() &&
           (m_claimed[m_nextForAny] || !m_rows[m_nextForAny].mac.empty()))
        ++m_nextForAny;
    return m_nextForAny < m_rows.size() ? &m_rows[m_nextForAny] : nullptr;
}

RowSource::Claim FileRows::ClaimFor(const std::string& mac, const std::string&) {
    if (!mac.empty()) {
        if (m_configuredMacs.count(mac))
            return {Claim::Kind::Configured};
        if (auto bound = m_bound.find(mac); bound != m_bound.end()) {
            // Its own row, or none: a device bound to a row never takes another's.
            if (m_claimed[bound->second])
                return {Claim::Kind::Configured};
            m_claimed[bound->second] = true;
            --m_left;
            return {Claim::Kind::Row, &m_rows[bound->second]};
        }
    }
    const SourceRow* next = NextForAny();
    if (!next)
        return {Claim::Kind::NoRow};
    m_claimed[m_nextForAny] = true;
    --m_left;
    return {Claim::Kind::Row, next};
}
