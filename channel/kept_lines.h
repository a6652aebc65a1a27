// A record of lines kept within a size, however much there is to record: its first lines as
// they come, up to `head` bytes, then only its latest lines, up to `tail` bytes, held until the
// record is settled. Settling writes one line that says how much was left out between the
// two, then the lines held. A device that floods the channel thus costs the record at most
// head + tail bytes (and a line) between two settlings, in memory and on disk alike.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

class KeptLines {
  public:
    using Sink = std::function<void(const std::string& line)>;

    // What settling finds left out since the last settling.
    struct LeftOut {
        size_t lines = 0;
        size_t bytes = 0;        // of the lines, each with its line end
        size_t deviceBytes = 0;  // the device's bytes that those lines showed
    };

    KeptLines(Sink sink, size_t head, size_t tail)
        : m_sink(std::move(sink)), m_headLeft(head), m_tail(tail) {}

    // `deviceBytes`: how many of the device's bytes the line shows, for the left-out line.
    void Add(std::string line, size_t deviceBytes = 0);
    // Writes the lines held, after the line that `describe` makes of what was left out (when
    // anything was). Lines after it are held again: the head is written once.
    void Settle(const std::function<std::string(const LeftOut&)>& describe);

    // Bytes held now, each line with its line end.
    size_t HeldBytes() const { return m_heldBytes; }

  private:
    struct Held {
        std::string line;
        size_t deviceBytes = 0;
    };

    Sink m_sink;
    size_t m_headLeft;
    size_t m_tail;
    std::deque<Held> m_held;
    size_t m_heldBytes = 0;
    LeftOut m_leftOut;
};
