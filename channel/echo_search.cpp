#include "channel/echo_search.h"

#include <algorithm>

namespace {

constexpr unsigned char kEscape = 0x1B;

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool HoldsControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

}  // namespace

EchoSearch::EchoSearch(std::string_view command, int columns)
    : m_command(command),
      m_columns(HoldsControl(command) ? 0 : columns),
      m_search(command),
      m_found(command.empty()) {}

bool EchoSearch::Feed(std::string_view bytes) {
    if (m_found)
        return true;
    for (size_t i = 0; i < bytes.size() && !m_found; ++i)
        Next(static_cast<unsigned char>(bytes[i]), m_fed + i);
    m_fed += bytes.size();
    if (!m_found)
        Search();
    return m_found;
}

void EchoSearch::Next(unsigned char c, size_t at) {
    if (m_drawnPastEdge) {
        m_drawnPastEdge = false;
        // The byte after the edge and a way back to the line's start: the editor stepped past
        // the edge to make the terminal go on to the next line, and draws that byte again.
        if (c == '\b' || (c == '\r' && m_window.back() == ' ')) {
            m_window.pop_back();
            m_offsets.pop_back();
            m_column = 0;
            return;
        }
    }
    if (!m_held.empty()) {
        if (c == '\n') {  // "\r\n" or "\r\r\n": a line break of the editor's own
            m_held.clear();
            m_atEdge = false;
            m_column = 0;
            return;
        }
        if (c == '\r' && m_held.size() == 1) {
            m_held.push_back('\r');
            return;
        }
        for (size_t i = 0; i < m_held.size(); ++i)  // no mark: they are the line's own
            Take('\r', m_heldAt + i);
        m_held.clear();
        m_atEdge = false;
    } else if (m_atEdge) {
        if (c == '\r') {
            m_held.push_back('\r');
            m_heldAt = at;
            return;
        }
        m_atEdge = false;
        if (!IsControl(c) && m_escape == Escape::None) {
            Take(c, at);
            // The next byte may take this one back: an echo it ends is found before that, so
            // that where the text was cut into pieces changes nothing.
            m_drawnPastEdge = true;
            Search();
            return;
        }
    }
    Take(c, at);
}

void EchoSearch::Take(unsigned char c, size_t at) {
    m_window.push_back(static_cast<char>(c));
    m_offsets.push_back(at);
    if (m_escape == Escape::Start) {
        m_escape = c == '[' ? Escape::Sequence : Escape::None;
        return;
    }
    if (m_escape == Escape::Sequence) {
        if (c >= 0x40 && c <= 0x7E)
            m_escape = Escape::None;  // the sequence's final byte
        return;
    }
    if (c == kEscape) {
        m_escape = Escape::Start;
    } else if (c == '\r' || c == '\n') {
        m_column = 0;
    } else if (c == '\b') {
        m_column = m_column > 0 ? m_column - 1 : 0;
    } else if (c == '\t') {
        m_column = (m_column / 8 + 1) * 8;
    } else if (!IsControl(c)) {
        if (m_columns > 0 && m_column >= m_columns)
            m_column = 0;  // past the edge the terminal goes on to the next line by itself
        ++m_column;
        m_atEdge = m_columns > 0 && m_column == m_columns;
    }
}

void EchoSearch::Search() {
    m_search.Restart();  // the window is new text at its end and old at its start
    const size_t at = m_search.Find(m_window);
    if (at != std::string::npos) {
        m_found = true;
        m_positions.assign(m_offsets.begin() + static_cast<std::ptrdiff_t>(at),
                           m_offsets.begin() + static_cast<std::ptrdiff_t>(at + m_command.size()));
        m_begin = m_positions.front();
        m_end = m_positions.back() + 1;
        return;
    }
    // Only the last bytes can begin a match that is still to come; the last of them stays
    // too, in case the next byte takes it back.
    const size_t keep = std::max<size_t>(m_command.size(), 1);
    if (m_window.size() > keep) {
        const auto drop = static_cast<std::ptrdiff_t>(m_window.size() - keep);
        m_window.erase(0, static_cast<size_t>(drop));
        m_offsets.erase(m_offsets.begin(), m_offsets.begin() + drop);
    }
}

std::vector<size_t> FindEcho(std::string_view text, std::string_view command) {
    std::vector<size_t> positions;
    if (command.empty())
        return positions;
    if (const size_t at = text.find(command); at != std::string_view::npos) {
        for (size_t i = 0; i < command.size(); ++i)
            positions.push_back(at + i);
        return positions;
    }
    EchoSearch drawn(command);
    if (drawn.Feed(text))
        positions = drawn.Positions();
    return positions;
}
