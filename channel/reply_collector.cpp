#include "channel/reply_collector.h"

bool ReplyCollector::Add(std::string_view chunk) {
    m_text.Append(chunk);
    if (!m_echoed) {
        size_t echoAt = m_echoSearch.Find(m_text.View());
        if (echoAt == std::string::npos)
            return false;
        m_echoed = true;
        m_text.EraseFront(echoAt);  // the reply starts with the echo; older output goes
    }
    return m_markerSearch.Find(m_text.View()) != std::string::npos;
}
