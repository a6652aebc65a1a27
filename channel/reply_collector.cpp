/*
 * Hands over the collected text, or an empty string when memory runs out.
 */
#include "channel/reply_collector.h"

#include <new>

std::string ReplyCollector::Take() {
    try {
        return m_text.Take();
    } catch (const std::bad_alloc&) {
        return {};
    }
}
