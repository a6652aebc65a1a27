// Collects the IAD's reply to one command, chunk by chunk: everything before the echo of the
// command is dropped once the echo has come, and the reply is complete when the end marker
// appears from the echo on. Each received byte is searched a bounded number of times, and
// however long the reply, it is held once (see growing_text.h).
#pragma once

#include <string>
#include <string_view>

#include "channel/growing_text.h"
#include "channel/stream_search.h"

class ReplyCollector {
  public:
    // Both texts must outlive the collector.
    ReplyCollector(std::string_view command, std::string_view endMarker)
        : m_echoSearch(command), m_markerSearch(endMarker) {}

    // Adds the text of one chunk; true once the reply is complete.
    bool Add(std::string_view chunk);

    bool Echoed() const { return m_echoed; }
    std::string_view Text() const { return m_text.View(); }
    std::string Take() { return m_text.Take(); }

  private:
    GrowingText m_text;
    StreamSearch m_echoSearch;
    StreamSearch m_markerSearch;
    bool m_echoed = false;
};
