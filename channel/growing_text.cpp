#include "channel/growing_text.h"

#include <algorithm>
#include <new>

bool GrowingText::Grow(std::string_view bytes) {
    const size_t needed = m_text.size() + bytes.size();
    // Below the threshold the string's own doubling copies a few kilobytes now and then;
    // above it, one reservation of the whole room saves copying megabytes later.
    if (std::max(needed, 2 * m_text.capacity()) > kDoublingUpTo && needed <= m_room) {
        try {
            m_text.reserve(m_room);
        } catch (const std::bad_alloc&) {
            // The room only saves copies; the bytes may still fit by doubling.
        }
    }
    try {
        m_text.append(bytes);
    } catch (const std::bad_alloc&) {
        return false;  // a failed append leaves the text as it was
    }
    return true;
}
