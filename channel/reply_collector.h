// Collects the IAD's reply to one command, chunk by chunk: everything before the echo of the
// command is dropped once the echo has come, and the reply is complete when the end marker
// appears from the echo on. Each received byte is searched a bounded number of times.
#pragma once

#include <string>
#include <string_view>

#include "channel/stream_search.h"

class ReplyCollector {
  public:
    // Both texts must outlive the collector.
    ReplyCollector(std::string_view command, std::string_view endMarker)
        : m_echoSearch(command), m_markerSearch(endMarker) {}

    // Adds the text of one chunk; true once the reply is complete.
    bool Add(std::string_view chunk);

    bool Echoed() const { return m_echoed; }
    const std::string& Text() const { return m_text; }
    std::string Take() { return std::move(m_text); }

  private:
    std::string m_text;
    StreamSearch m_echoSearch;
    StreamSearch m_markerSearch;
    bool m_echoed = false;
};
