#include "cli/batch/row_source.h"

#include "base/secret_memory.h"

FileRows::FileRows(BatchPlan plan) {
    m_rows.reserve(plan.jobs.size());
    for (size_t i = 0; i < plan.jobs.size(); ++i)
        m_rows.push_back({static_cast<int>(i) + 1, plan.jobs[i], plan.rows[i].input.user});
    // The rows as written hold the passwords too; the checked jobs are what is sent.
    for (BatchRow& row : plan.rows)
        WipeSecret(row.input.password);
}

const SourceRow* FileRows::Next() {
    return m_next < m_rows.size() ? &m_rows[m_next] : nullptr;
}

const SourceRow& FileRows::Take() {
    return m_rows[m_next++];
}
