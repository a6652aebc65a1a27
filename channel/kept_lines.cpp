#include "channel/kept_lines.h"

void KeptLines::Add(std::string line, size_t deviceBytes) {
    const size_t bytes = line.size() + 1;
    if (m_held.empty() && bytes <= m_headLeft) {
        m_headLeft -= bytes;
        m_sink(line);
        return;
    }
    m_headLeft = 0;  // the head ends at the first line that does not fit in it
    m_heldBytes += bytes;
    m_held.push_back({std::move(line), deviceBytes});
    // The newest line stays even when it alone is longer than the tail.
    while (m_heldBytes > m_tail && m_held.size() > 1) {
        const Held& oldest = m_held.front();
        m_leftOut.lines += 1;
        m_leftOut.bytes += oldest.line.size() + 1;
        m_leftOut.deviceBytes += oldest.deviceBytes;
        m_heldBytes -= oldest.line.size() + 1;
        m_held.pop_front();
    }
}

void KeptLines::Settle(const std::function<std::string(const LeftOut&)>& describe) {
    if (m_leftOut.lines > 0)
        m_sink(describe(m_leftOut));
    m_leftOut = {};
    for (const Held& held : m_held)
        m_sink(held.line);
    m_held.clear();
    m_heldBytes = 0;
}
