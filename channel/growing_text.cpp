#include "channel/growing_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kFirstCapacity = 16 * kPage;
constexpr size_t kHandOverStep = 64 * kPage;  // copied, then released, at a time

size_t RoundToPages(size_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

}  // namespace

GrowingText::~GrowingText() {
    Release();
}

void GrowingText::Release() {
    if (m_data)
        munmap(m_data, m_capacity);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

bool GrowingText::AppendLong(std::string_view bytes) {
    if (bytes.empty())
        return true;
    if (!m_data && !m_short.empty()) {
        // Too long for a string: into pages of its own, with what it holds so far.
        if (!AppendMapped(m_short))
            return false;
        if (!AppendMapped(bytes)) {
            Release();
            return false;
        }
        std::string().swap(m_short);
        return true;
    }
    return AppendMapped(bytes);
}

bool GrowingText::AppendMapped(std::string_view bytes) {
    const size_t needed = m_size + bytes.size();
    if (needed > m_capacity) {
        const size_t capacity =
            RoundToPages(std::max(needed, std::max(kFirstCapacity, 2 * m_capacity)));
        void* grown = m_data ? mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE)
                             : mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED)
            return false;
        m_data = static_cast<char*>(grown);
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_size, bytes.data(), bytes.size());
    m_size = needed;
    return true;
}

void GrowingText::EraseFrontLong(size_t count) {
    count = std::min(count, m_size);
    if (count == 0)
        return;  // nothing to move, and an empty text may have no pages yet
    std::memmove(m_data, m_data + count, m_size - count);
    m_size -= count;
}

std::string GrowingText::TakeLong() {
    std::string out;
    out.reserve(m_size);
    size_t released = 0;  // the mapping's first bytes, already copied and given back
    while (released < m_size) {
        const size_t step = std::min(kHandOverStep, m_size - released);
        out.append(m_data + released, step);
        if (step < kHandOverStep)
            break;
        munmap(m_data + released, kHandOverStep);
        released += kHandOverStep;
    }
    if (released < m_capacity)
        munmap(m_data + released, m_capacity - released);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    return out;
}
