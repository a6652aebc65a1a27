/*
 * Keeps a block of status lines at the bottom of a terminal by drawing over the previous one.
 * RedrawBytes moves up by the lines drawn last time, clears, prints the lines that are to stay and
 * then the block. This works only while each block line fills exactly one row and nothing else
 * writes in between.
 */
#include "cli/status_screen.h"

#include <sys/ioctl.h>

#include <cstdlib>

namespace {

constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kPlain = "\x1b[0m";

}  // namespace

std::string CutToColumns(const std::string& text, size_t columns) {
    // With 2 columns "añb" is cut before the 'b': the second byte of 'ñ' is a continuation byte
    // and is not counted.
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && count++ == columns)
            return text.substr(0, at);
    }
    return text;
}

std::string RedrawBytes(size_t drawn, const std::vector<std::string>& above,
                        const std::vector<BoardLine>& block, size_t width, bool colour) {
    // The last column stays free so that a full line cannot wrap and upset the count of rows; a
    // width of 80 gives 79.
    const size_t columns = width > 1 ? width - 1 : 1;
    std::string bytes = "\r";
    // Terminals take a move by 0 as a move by 1, so the first draw must send none.
    if (drawn > 0)
        bytes += "\x1b[" + std::to_string(drawn) + "A";
    bytes += "\x1b[J";
    for (const std::string& line : above)
        bytes += line + "\n";  // these stay: a long one may wrap
    for (const BoardLine& line : block) {
        // Cut before the colour codes are added, so they neither count as columns nor get cut off.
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
    // The width is asked for at each draw, so a resized terminal is followed.
    const std::string bytes = RedrawBytes(m_drawn, above, block, m_width(), m_colour);
    std::fwrite(bytes.data(), 1, bytes.size(), m_out);
    std::fflush(m_out);
    // Only the block is counted; the lines above it are never drawn over.
    m_drawn = block.size();
}

size_t TerminalColumns(int fd) {
    winsize size{};
    // The call fails when `fd` is no terminal, and some terminals report 0 columns; both get 80.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}
