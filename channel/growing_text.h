// A byte string for replies of any length. It lives in pages of its own that grow in place
// through the kernel's remapping, so growing never copies it and a long reply is never
// resident twice; handing it over as a std::string releases each part once it is copied.
// Resident memory therefore stays within the bytes held plus about a megabyte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class GrowingText {
  public:
    GrowingText() = default;
    ~GrowingText();
    GrowingText(const GrowingText&) = delete;
    GrowingText& operator=(const GrowingText&) = delete;

    // False, with the text unchanged, when no memory could be had for the bytes.
    bool Append(std::string_view bytes);
    void EraseFront(size_t count);  // drops the first `count` bytes
    std::string_view View() const { return {m_data, m_size}; }
    size_t Size() const { return m_size; }

    // The text as a std::string; this one is empty afterwards.
    std::string Take();

  private:
    void Release();

    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;  // bytes mapped
};
