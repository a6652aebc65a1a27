// Finds the echo of a command line in what the device sends, as a line editor draws it. A
// line editor edits within the width of its terminal: where the prompt and the line reach the
// right edge, it draws a line break of its own between two of the line's bytes, "\r\r\n" or
// "\r\n" (busybox's, the terminal's CR LF or its own), " \r" or " \b" (a space past the edge,
// then back to the start of the new line), or the next byte and a backspace (the way of a
// VT100 that holds the cursor at the edge). Such a mark is taken out where it stands at the
// edge: at the terminal width counted from the last line start, the prompt's width and
// everything else drawn on the line with it (escape sequences take no room). Elsewhere every
// byte counts as it is, so a command echoed whole is found where a plain search finds it,
// unless a drawing with marks comes before. A command that holds a control byte (a line end of
// its own) is only ever found whole.
//
// The channel looks for the plain echo first and for this one while that has not come:
// FindEcho does both for a whole text.
//
// The text is fed as it arrives, in any pieces; memory stays within a few times the
// command's length, and each byte is looked at a bounded number of times. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "channel/stream_search.h"

class EchoSearch {
  public:
    // The width a line editor on the IAD edits within: what one assumes when it is told no
    // window size, and what a command line with a fixed width of its own draws. The channel
    // tells a device that asks a width its lines never reach, so there is no mark for it to
    // draw at this edge.
    static constexpr int kEditorColumns = 80;

    // `command` must outlive the search.
    explicit EchoSearch(std::string_view command, int columns = kEditorColumns);

    // Feeds the next bytes of the text; true once the echo has been found (in these bytes or
    // before). Bytes fed after that are not looked at.
    bool Feed(std::string_view bytes);

    bool Found() const { return m_found; }
    // Where in the text fed the echo lies: from the offset of its first byte to just past its
    // last, marks inside included. Only once found.
    size_t Begin() const { return m_begin; }
    size_t End() const { return m_end; }
    // The offset in the text of each of the command's bytes, in order. Only once found.
    const std::vector<size_t>& Positions() const { return m_positions; }

  private:
    void Next(unsigned char c, size_t at);
    void Take(unsigned char c, size_t at);  // a byte of the line as drawn, not of a mark
    void Search();

    std::string_view m_command;
    int m_columns;  // 0: marks are never taken out
    // The line as drawn: how many of its columns are filled, and an escape sequence under way.
    int m_column = 0;
    enum class Escape : unsigned char { None, Start, Sequence } m_escape = Escape::None;
    bool m_atEdge = false;         // the line has just reached the edge
    std::string m_held;            // carriage returns after the edge that may begin a mark
    size_t m_heldAt = 0;           // the offset of the first of them
    bool m_drawnPastEdge = false;  // the window's last byte came right after the edge
    // The text with the marks taken out, as far as the search still needs it, and the offset
    // of each of its bytes in the text.
    std::string m_window;
    std::vector<size_t> m_offsets;
    StreamSearch m_search;
    size_t m_fed = 0;
    bool m_found = false;
    size_t m_begin = 0;
    size_t m_end = 0;
    std::vector<size_t> m_positions;
};

// Where in `text` the echo of `command` lies, the offset of each of its bytes: the first
// occurrence of its bytes as they are, or, without one, the first drawing with a line editor's
// marks. Empty when there is neither (or the command is empty).
std::vector<size_t> FindEcho(std::string_view text, std::string_view command);
