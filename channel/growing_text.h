// A byte string for replies of any length, kept in one std::string from the first byte, so
// that handing it over is a move, never a copy. A short text grows as a string does, by
// doubling, while its copies are few and small. Once it outgrows kDoublingUpTo, room for the
// longest text expected is reserved at once: the text never moves again, and the reserved
// pages it has not written are address space only, never resident. Resident memory therefore
// stays within the bytes held plus a few hundred kilobytes, however long the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

class GrowingText {
  public:
    // Past this size a text that must grow gets its whole room at once.
    static constexpr size_t kDoublingUpTo = size_t{64} << 10;

    // `room`: the longest text expected. A longer one still grows, by doubling.
    explicit GrowingText(size_t room) : m_room(room) {}
    GrowingText(const GrowingText&) = delete;
    GrowingText& operator=(const GrowingText&) = delete;

    // False, with the text unchanged, when no memory could be had for the bytes.
    bool Append(std::string_view bytes) {
        if (bytes.size() > m_text.capacity() - m_text.size())
            return Grow(bytes);
        m_text.append(bytes);  // fits: allocates nothing
        return true;
    }
    // Drops the first `count` bytes; a count past the end drops everything.
    void EraseFront(size_t count) { m_text.erase(0, count); }
    // Puts `bytes`, which are no longer than `count`, in place of the first `count` bytes; the
    // text never moves for it.
    void ReplaceFront(size_t count, std::string_view bytes) { m_text.replace(0, count, bytes); }
    // Drops `count` bytes from `at` on, the bytes after them moving down.
    void EraseMiddle(size_t at, size_t count) { m_text.erase(at, count); }
    std::string_view View() const { return m_text; }
    size_t Size() const { return m_text.size(); }

    // The text, moved out; this one is empty afterwards and can be used again.
    std::string Take() { return std::exchange(m_text, std::string()); }

  private:
    bool Grow(std::string_view bytes);

    std::string m_text;
    size_t m_room;
};
