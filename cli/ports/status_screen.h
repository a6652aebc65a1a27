// A block of status lines at the bottom of a terminal, redrawn in place, with the lines that
// stay (each device's result, what the run says) printed above it as they come. The lines
// are cut to the terminal's width, so that none wraps and the block stays where it is drawn.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/ports/port_board.h"

// The bytes of one redraw: back to the block's first line (`drawn` lines are on the screen
// above the cursor), clear below, the `above` lines, then `block`, each cut to `width` less
// one column. `colour`: done lines green, failed lines red. Pure.
std::string RedrawBytes(size_t drawn, const std::vector<std::string>& above,
                        const std::vector<BoardLine>& block, size_t width, bool colour);

// `text` cut to what fits in `columns` terminal columns: UTF-8 sequences kept whole, a wide
// (East Asian) character counted as two columns.
std::string CutToColumns(const std::string& text, size_t columns);

// True when NO_COLOR asks for no colour (set, and not empty).
bool NoColourAsked();

class StatusScreen {
  public:
    // `width`: the terminal's columns now (it may be resized meanwhile).
    StatusScreen(FILE* out, bool colour, std::function<size_t()> width);

    // The block as it is now, with `above` printed before it.
    void Draw(const std::vector<BoardLine>& block, const std::vector<std::string>& above = {});

  private:
    FILE* m_out;
    bool m_colour;
    std::function<size_t()> m_width;
    size_t m_drawn = 0;
    std::vector<BoardLine> m_last;  // the block on the screen now
    size_t m_widthDrawn = 0;
};

// The columns of the terminal on `fd`, 80 when it does not say.
size_t TerminalColumns(int fd);
