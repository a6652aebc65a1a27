// Collects the IAD's reply to one command, chunk by chunk: everything before the echo of the
// command is dropped once the echo has come, and the reply is complete when the end marker
// appears from the echo on. The echo is the command's bytes as they were sent, the first time
// they come; while they have not come, a line editor's drawing of them with its marks at the
// terminal's edge counts too (echo_search.h), and the reply then holds the echo as the
// command's own bytes, the marks taken out. Each received byte is searched a bounded number of
// times. A reply ends at kLimit bytes, and of one longer than kKeptMost only its first kHeadKept
// and at least its last kTailKept bytes are kept (held once, see growing_text.h): the searches
// remember what they have seen, so the end marker and every text the caller looks for are found
// exactly as in the whole reply.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/echo_search.h"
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
        : m_command(command), m_echoSearch(command), m_markerSearch(endMarker) {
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
    // The echo has come: the reply starts with it, and what counts is the reply from it on.
    void StartAtEcho();
    // Makes room for `incoming` more bytes within kKeptMost where it can.
    void KeepEnds(size_t incoming);

    GrowingText m_text{kKeptMost};
    size_t m_leftOut = 0;
    std::string_view m_command;
    StreamSearch m_echoSearch;
    std::optional<EchoSearch> m_drawnEchoSearch;  // made once a chunk has come without the echo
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
        // The reply starts with the echo, as the command's bytes; older output goes.
        if (const size_t echoAt = m_echoSearch.Find(m_text.View()); echoAt != std::string::npos) {
            m_text.EraseFront(echoAt);
            StartAtEcho();
        } else {
            if (!m_drawnEchoSearch)
                m_drawnEchoSearch.emplace(m_command);
            // The drawing ends in the kept tail: what went from the middle lies before it.
            if (m_drawnEchoSearch->Feed(chunk)) {
                m_text.ReplaceFront(m_drawnEchoSearch->End() - m_leftOut, m_command);
                StartAtEcho();
            }
        }
    }
    for (Check& check : m_checks)
        check.found = check.found || check.search.Find(m_text.View()) != std::string::npos;
    if (m_echoed && m_markerSearch.Find(m_text.View()) != std::string::npos)
        return Progress::Complete;
    return cut || Size() >= kLimit ? Progress::Full : Progress::More;
}

inline void ReplyCollector::StartAtEcho() {
    m_echoed = true;
    m_leftOut = 0;
    for (Check& check : m_checks) {
        check.found = false;
        check.search.Restart();
    }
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
