#include "channel/stream_search.h"

#include <string.h>

namespace {

// Needles up to this long (the prompts, short commands) are searched plainly.
constexpr size_t kShortNeedle = 16;

}  // namespace

size_t StreamSearch::Find(std::string_view haystack) {
    if (m_from > haystack.size())
        m_from = 0;
    if (m_needle.empty())
        return m_from;
    const size_t length = haystack.size() - m_from;
    const void* hit = nullptr;
    if (length >= m_needle.size()) {
        if (m_needle.size() <= kShortNeedle) {
            // A short needle: a plain search is quicker than memmem's set-up, and its worst
            // case, a comparison of the needle at every byte, is still linear.
            const size_t at = haystack.substr(m_from).find(m_needle);
            hit = at == std::string_view::npos ? nullptr : haystack.data() + m_from + at;
        } else {
            // memmem is linear in the worst case, whatever the bytes. (An empty text may have
            // no address at all, and memmem must not be given none: length is never 0 here.)
            hit = memmem(haystack.data() + m_from, length, m_needle.data(), m_needle.size());
        }
    }
    if (hit)
        return static_cast<size_t>(static_cast<const char*>(hit) - haystack.data());
    if (haystack.size() >= m_needle.size())
        m_from = haystack.size() - m_needle.size() + 1;
    return std::string_view::npos;
}
