#include "channel/reply_collector.h"

#include <new>

ReplyCollector::Progress ReplyCollector::Add(std::string_view chunk) {
    const size_t room = kLimit - m_text.Size();
    const bool cut = chunk.size() > room;
    if (!m_text.Append(chunk.substr(0, cut ? room : chunk.size())))
        return Progress::Full;
    if (!m_echoed) {
        size_t echoAt = m_echoSearch.Find(m_text.View());
        if (echoAt != std::string::npos) {
            m_echoed = true;
            m_text.EraseFront(echoAt);  // the reply starts with the echo; older output goes
        }
    }
    if (m_echoed && m_markerSearch.Find(m_text.View()) != std::string::npos)
        return Progress::Complete;
    return cut || m_text.Size() >= kLimit ? Progress::Full : Progress::More;
}

std::string ReplyCollector::Take() {
    try {
        return m_text.Take();
    } catch (const std::bad_alloc&) {
        return {};
    }
}
