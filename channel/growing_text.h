// A byte string for replies of any length. A short reply (the usual few hundred bytes) lives
// in an ordinary string and is handed over without a copy. A long one moves into pages of its
// own that grow in place through the kernel's remapping, so growing never copies it and it is
// never resident twice; handing it over as a std::string releases each part once it is
// copied. Resident memory therefore stays within the bytes held plus about a megabyte.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>

class GrowingText {
  public:
    // Past this many bytes the text moves into pages of its own.
    static constexpr size_t kMappedFrom = size_t{128} << 10;

    GrowingText() = default;
    ~GrowingText();
    GrowingText(const GrowingText&) = delete;
    GrowingText& operator=(const GrowingText&) = delete;

    // False, with the text unchanged, when no memory could be had for the bytes.
    bool Append(std::string_view bytes) {
        if (m_data || m_short.size() + bytes.size() > kMappedFrom)
            return AppendLong(bytes);
        try {
            m_short.append(bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Drops the first `count` bytes.
    void EraseFront(size_t count) {
        if (m_data)
            EraseFrontLong(count);
        else
            m_short.erase(0, count);  // a count past the end drops everything
    }
    std::string_view View() const {
        return m_data ? std::string_view(m_data, m_size) : std::string_view(m_short);
    }
    size_t Size() const { return m_data ? m_size : m_short.size(); }

    // The text as a std::string; this one is empty afterwards.
    std::string Take() { return m_data ? TakeLong() : std::exchange(m_short, std::string()); }

  private:
    bool AppendLong(std::string_view bytes);
    bool AppendMapped(std::string_view bytes);
    void EraseFrontLong(size_t count);
    std::string TakeLong();
    void Release();

    std::string m_short;     // the text while it is short
    char* m_data = nullptr;  // the text once it is long
    size_t m_size = 0;
    size_t m_capacity = 0;  // bytes mapped
};
