// Collects the IAD's reply to one command, chunk by chunk: everything before the echo of the
// command is dropped once the echo has come, and the reply is complete when the end marker
// appears from the echo on. Each received byte is searched a bounded number of times. A reply
// ends at kLimit bytes, and of one longer than kKeptMost only its first kHeadKept and at least
// its last kTailKept bytes are kept (held once, see growing_text.h): the searches remember
// what they have seen, so the end marker and every text the caller looks for are found
// exactly as in the whole reply.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/growing_text.h"
#include "channel/stream_search.h"

class ReplyCollector {
  public:
    // No device's reply to one command comes near this; one that does is not a reply.
    static constexpr size_t kLimit = size_t{16} << 20;
    // What is kept of a reply longer than both together.
    static constexpr size_t kHeadKept = size_t{1} << 20;
    static constexpr size_t kTailKept = size_t{1} << 20;
    // The most the text holds before its middle goes.
    static constexpr size_t kKeptMost = kHeadKept + 2 * kTailKept;

    enum class Progress {
        More,      // the end marker has not come yet
        Complete,  // the end marker has come
        Full,      // the reply reached kLimit, or no memory was left for it
    };

    // The texts must outlive the collector; none may be longer than kTailKept.
    ReplyCollector(std::string_view command, std::string_view endMarker,
                   std::span<const std::string_view> lookFor = {})
        : m_echoSearch(command), m_markerSearch(endMarker) {
        for (std::string_view text : lookFor)
            m_checks.push_back({StreamSearch(text), false});
    }

    // Adds the text of one chunk; a chunk that would pass the limit is cut at it.
    Progress Add(std::string_view chunk);

    bool Echoed() const { return m_echoed; }
    // The reply as kept: whole, or its first kHeadKept bytes followed by its last ones (at
    // least kTailKept).
    std::string_view Text() const { return m_text.View(); }
    // The bytes left out between the kept head and tail; 0 for a reply kept whole.
    size_t LeftOut() const { return m_leftOut; }
    // Whether the whole reply holds lookFor[i].
    bool Holds(size_t i) const { return m_checks[i].found; }
    // The text as kept, handed over without a copy.
    std::string Take() { return m_text.Take(); }

  private:
    struct Check {
        StreamSearch search;
        bool found = false;
    };

    size_t Size() const { return m_text.Size() + m_leftOut; }
    // Makes room for `incoming` more bytes within kKeptMost where it can.
    void KeepEnds(size_t incoming);

    GrowingText m_text{kKeptMost};
    size_t m_leftOut = 0;
    StreamSearch m_echoSearch;
    StreamSearch m_markerSearch;
    std::vector<Check> m_checks;
    bool m_echoed = false;
};

inline ReplyCollector::Progress ReplyCollector::Add(std::string_view chunk) {
    const size_t room = kLimit - Size();
    const bool cut = chunk.size() > room;
    chunk = chunk.substr(0, cut ? room : chunk.size());
    KeepEnds(chunk.size());
    if (!m_text.Append(chunk))
        return Progress::Full;
    if (!m_echoed) {
        size_t echoAt = m_echoSearch.Find(m_text.View());
        if (echoAt != std::string::npos) {
            m_echoed = true;
            m_text.EraseFront(echoAt);  // the reply starts with the echo; older output goes
            m_leftOut = 0;
            for (Check& check : m_checks) {
                check.found = false;  // what counts is the reply from the echo on
                check.search.Restart();
            }
        }
    }
    for (Check& check : m_checks)
        check.found = check.found || check.search.Find(m_text.View()) != std::string::npos;
    if (m_echoed && m_markerSearch.Find(m_text.View()) != std::string::npos)
        return Progress::Complete;
    return cut || Size() >= kLimit ? Progress::Full : Progress::More;
}

// Every search has covered all but its needle's last bytes, which lie in the tail: the middle
// is searched already.
inline void ReplyCollector::KeepEnds(size_t incoming) {
    if (m_text.Size() + incoming <= kKeptMost || m_text.Size() <= kHeadKept + kTailKept)
        return;
    const size_t drop = m_text.Size() - kHeadKept - kTailKept;
    m_text.EraseMiddle(kHeadKept, drop);
    m_leftOut += drop;
    m_echoSearch.Forget(drop);
    m_markerSearch.Forget(drop);
    for (Check& check : m_checks)
        check.search.Forget(drop);
}
