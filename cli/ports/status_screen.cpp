/*
 * Keeps a block of status lines current at the bottom of a terminal by moving the cursor up and
 * writing the block again. Draw skips a redraw that would change nothing; otherwise RedrawBytes
 * builds the whole update as one string, with each block line cut by CutToColumns. The cursor
 * movement relies on each block line filling exactly one row and on nothing else writing to the
 * terminal between two draws.
 */
#include "cli/ports/status_screen.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kPlain = "\x1b[0m";

// The columns a terminal gives the code point `c`: two for the wide characters of East Asian
// scripts (the IAD's own messages are Chinese), none for a combining mark, else one.
size_t ColumnsOf(char32_t c) {
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0xFE0F)
        return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

}  // namespace

// With two columns, "a中b" gives "a": the wide character would bring the count to three. A
// combining mark adds nothing, so it stays with its letter even at the limit.
std::string CutToColumns(const std::string& text, size_t columns) {
    size_t used = 0;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte tells the length of the sequence. A stray continuation byte (0x80 to 0xBF)
        // is taken as one character, so the loop still moves on.
        const size_t length = lead < 0x80    ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC0 ? 2
                                             : 1;
        // The mask keeps the payload bits of the lead byte. For three bytes it is 0x3F >> 2 =
        // 0x0F, so E4 B8 AD becomes 0x4E2D.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && at + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
        used += ColumnsOf(c);
        if (used > columns)
            return text.substr(0, at);
        at += length;
    }
    return text;
}

std::string RedrawBytes(size_t drawn, const std::vector<std::string>& above,
                        const std::vector<BoardLine>& block, size_t width, bool colour) {
    // A full last column can make a terminal wrap, so 80 columns give 79. The test also keeps a
    // width of 0 from wrapping round to a huge number.
    const size_t columns = width > 1 ? width - 1 : 1;
    std::string bytes = "\r";
    // Skipped for zero lines because terminals take a count of 0 as 1 and would move up anyway.
    if (drawn > 0)
        bytes += "\x1b[" + std::to_string(drawn) + "A";
    bytes += "\x1b[J";
    for (const std::string& line : above)
        bytes += line + "\n";  // these stay: a long one may wrap
    for (const BoardLine& line : block) {
        // Cut before the colour codes are added, so that they are neither counted as columns nor
        // cut in half.
        const std::string text = CutToColumns(line.text, columns);
        if (colour && line.tone != BoardLine::Tone::Plain)
            bytes += (line.tone == BoardLine::Tone::Done ? kGreen : kRed) + text + kPlain + "\n";
        else
            bytes += text + "\n";
    }
    return bytes;
}

bool NoColourAsked() {
    const char* value = std::getenv("NO_COLOR");
    return value && *value;
}

StatusScreen::StatusScreen(FILE* out, bool colour, std::function<size_t()> width)
    : m_out(out), m_colour(colour), m_width(std::move(width)) {}

void StatusScreen::Draw(const std::vector<BoardLine>& block,
                        const std::vector<std::string>& above) {
    const size_t width = m_width();
    // Steps that change no line are many (every command of a dialogue): no redraw for them.
    const bool same = above.empty() && width == m_widthDrawn && block.size() == m_last.size() &&
                      std::equal(block.begin(), block.end(), m_last.begin(),
                                 [](const BoardLine& a, const BoardLine& b) {
                                     return a.text == b.text && a.tone == b.tone;
                                 });
    if (same)
        return;
    const std::string bytes = RedrawBytes(m_drawn, above, block, width, m_colour);
    std::fwrite(bytes.data(), 1, bytes.size(), m_out);
    std::fflush(m_out);
    // Only the block counts: the lines above it stay on the screen and are never drawn over.
    m_drawn = block.size();
    m_last = block;
    m_widthDrawn = width;
}

size_t TerminalColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}
