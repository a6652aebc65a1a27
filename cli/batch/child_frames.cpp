#include "cli/batch/child_frames.h"

#include <cstring>

namespace {

constexpr size_t kHeader = 1 + sizeof(uint32_t);

bool KnownKind(char kind) {
    return kind == static_cast<char>(FrameKind::Event) ||
           kind == static_cast<char>(FrameKind::Report);
}

}  // namespace

std::string EncodeFrame(FrameKind kind, std::string_view payload) {
    payload = payload.substr(0, kMaxFramePayload);
    const auto length = static_cast<uint32_t>(payload.size());
    std::string frame(kHeader, '\0');
    frame[0] = static_cast<char>(kind);
    std::memcpy(frame.data() + 1, &length, sizeof length);
    frame.append(payload);
    return frame;
}

void FrameReader::Feed(const char* bytes, size_t length) {
    if (m_broken)
        return;
    // What has been read goes before the buffer grows again.
    m_buffer.erase(0, m_at);
    m_at = 0;
    m_buffer.append(bytes, length);
}

std::optional<Frame> FrameReader::Next() {
    if (m_broken || m_buffer.size() - m_at < kHeader)
        return std::nullopt;
    const char kind = m_buffer[m_at];
    uint32_t length = 0;
    std::memcpy(&length, m_buffer.data() + m_at + 1, sizeof length);
    if (!KnownKind(kind) || length > kMaxFramePayload) {
        m_broken = true;
        return std::nullopt;
    }
    if (m_buffer.size() - m_at - kHeader < length)
        return std::nullopt;
    Frame frame{static_cast<FrameKind>(kind), m_buffer.substr(m_at + kHeader, length)};
    m_at += kHeader + length;
    return frame;
}

std::string EncodeProgressLine(const ProgressLine& line) {
    std::string payload = line.step;
    payload += '\0';
    payload += static_cast<char>('0' + static_cast<int>(line.weight));
    payload += line.line;
    return payload;
}

std::optional<ProgressLine> DecodeProgressLine(std::string_view payload) {
    const size_t end = payload.find('\0');
    if (end == std::string_view::npos || end + 1 >= payload.size())
        return std::nullopt;
    const int weight = payload[end + 1] - '0';
    if (weight < 0 || weight > static_cast<int>(Progress::Weight::Result))
        return std::nullopt;
    return ProgressLine{std::string(payload.substr(0, end)), static_cast<Progress::Weight>(weight),
                        std::string(payload.substr(end + 2))};
}

std::string EncodeReport(const ChildReport& report) {
    return std::string(reinterpret_cast<const char*>(&report), sizeof report);
}

std::optional<ChildReport> DecodeReport(std::string_view payload) {
    if (payload.size() != sizeof(ChildReport))
        return std::nullopt;
    ChildReport report;
    std::memcpy(&report, payload.data(), sizeof report);
    report.address[sizeof report.address - 1] = '\0';
    return report;
}
