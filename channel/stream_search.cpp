#include "channel/stream_search.h"

#include <string.h>

size_t StreamSearch::Find(std::string_view haystack) {
    if (m_from > haystack.size())
        m_from = 0;
    const char* start = haystack.data() + m_from;
    const size_t length = haystack.size() - m_from;
    // memmem is linear in the worst case, whatever the bytes.
    const void* hit = memmem(start, length, m_needle.data(), m_needle.size());
    if (hit)
        return static_cast<size_t>(static_cast<const char*>(hit) - haystack.data());
    if (haystack.size() >= m_needle.size())
        m_from = haystack.size() - m_needle.size() + 1;
    return std::string_view::npos;
}
