// Collects the IAD's reply to one command, chunk by chunk: everything before the echo of the
// command is dropped once the echo has come, and the reply is complete when the end marker
// appears from the echo on. The echo is the command's bytes as they were sent, the first time
// they come; while they have not come, a line editor's drawing of them with its marks at the
// terminal's edge counts too (echo_search.h), and the reply then holds the echo as the
// command's own bytes, the marks taken out. Each received byte is searched a bounded number of
// times, and however long the reply, it is held once (see growing_text.h) and never beyond
// kLimit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "channel/echo_search.h"
#include "channel/growing_text.h"
#include "channel/stream_search.h"

class ReplyCollector {
  public:
    // No device's reply to one command comes near this; one that does is not a reply.
    static constexpr size_t kLimit = size_t{16} << 20;

    enum class Progress {
        More,      // the end marker has not come yet
        Complete,  // the end marker has come
        Full,      // the reply reached kLimit, or no memory was left for it
    };

    // Both texts must outlive the collector.
    ReplyCollector(std::string_view command, std::string_view endMarker)
        : m_command(command),
          m_echoSearch(command),
          m_markerSearch(endMarker) {}

    // Adds the text of one chunk; a chunk that would pass the limit is cut at it.
    Progress Add(std::string_view chunk);

    bool Echoed() const { return m_echoed; }
    std::string_view Text() const { return m_text.View(); }
    // The text as collected, handed over without a copy.
    std::string Take() { return m_text.Take(); }

  private:
    GrowingText m_text{kLimit};
    std::string_view m_command;
    StreamSearch m_echoSearch;
    std::optional<EchoSearch> m_drawnEchoSearch;  // made once a chunk has come without the echo
    StreamSearch m_markerSearch;
    bool m_echoed = false;
};

inline ReplyCollector::Progress ReplyCollector::Add(std::string_view chunk) {
    const size_t room = kLimit - m_text.Size();
    const bool cut = chunk.size() > room;
    const std::string_view taken = chunk.substr(0, cut ? room : chunk.size());
    if (!m_text.Append(taken))
        return Progress::Full;
    if (!m_echoed) {
        // The reply starts with the echo, as the command's bytes; older output goes.
        if (const size_t echoAt = m_echoSearch.Find(m_text.View()); echoAt != std::string::npos) {
            m_echoed = true;
            m_text.EraseFront(echoAt);
        } else {
            if (!m_drawnEchoSearch)
                m_drawnEchoSearch.emplace(m_command);
            if (m_drawnEchoSearch->Feed(taken)) {
                m_echoed = true;
                m_text.ReplaceFront(m_drawnEchoSearch->End(), m_command);
            }
        }
    }
    if (m_echoed && m_markerSearch.Find(m_text.View()) != std::string::npos)
        return Progress::Complete;
    return cut || m_text.Size() >= kLimit ? Progress::Full : Progress::More;
}
