#include "channel/stream_search.h"

#include <string.h>

size_t StreamSearch::FindLong(std::string_view haystack) {
    if (m_from > haystack.size())
        m_from = 0;
    if (m_needle.empty())
        return m_from;
    if (m_needle.size() <= kShortNeedle)
        return Find(haystack);
    const size_t length = haystack.size() - m_from;
    // memmem is linear in the worst case, whatever the bytes. An empty text may have no
    // address at all, and memmem must not be given none.
    const void* hit = length < m_needle.size() ? nullptr
                                               : memmem(haystack.data() + m_from, length,
                                                        m_needle.data(), m_needle.size());
    if (hit)
        return static_cast<size_t>(static_cast<const char*>(hit) - haystack.data());
    if (haystack.size() >= m_needle.size())
        m_from = haystack.size() - m_needle.size() + 1;
    return std::string_view::npos;
}
