// Finds a text in a growing byte string without scanning the same bytes twice: each search
// covers only what was appended since the last one, plus an overlap one byte shorter than
// the text, so a match split across chunks is still found. Linear in the bytes received.
#pragma once

#include <cstddef>
#include <string_view>

class StreamSearch {
  public:
    explicit StreamSearch(std::string_view needle) : m_needle(needle) {}

    // Position of the first occurrence in `haystack` (which only ever grew since the last call
    // or Restart), or npos.
    size_t Find(std::string_view haystack) {
        // A short needle (the prompts, short commands) is searched plainly: quicker than
        // memmem's set-up, and its worst case, a comparison of the needle at every byte, is
        // still linear.
        if (m_needle.size() > kShortNeedle || m_from > haystack.size() || m_needle.empty())
            return FindLong(haystack);
        const size_t at = haystack.find(m_needle, m_from);
        if (at == std::string_view::npos && haystack.size() >= m_needle.size())
            m_from = haystack.size() - m_needle.size() + 1;
        return at;
    }

    // The haystack changed in another way (cut or emptied): search it from its start.
    void Restart() { m_from = 0; }
    // `count` bytes were taken out of the haystack before the part still to be searched (its
    // middle, of a text kept by its ends): the rest is where it was, `count` bytes earlier.
    void Forget(size_t count) { m_from = m_from >= count ? m_from - count : 0; }

  private:
    static constexpr size_t kShortNeedle = 16;

    size_t FindLong(std::string_view haystack);

    std::string_view m_needle;
    size_t m_from = 0;
};
