// What a batch's device process tells the batch over its pipe: the lines of its progress as
// they happen (a batch on ports with status lines shows them itself) and, at its end, its
// report. Each is a frame: a kind byte, the payload's length (4 bytes, this machine's order:
// both ends are one program on one machine) and the payload. Pure: bytes in, frames out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/progress.h"

enum class FrameKind : char { Event = 'e', Report = 'r' };

struct Frame {
    FrameKind kind;
    std::string payload;
};

// A frame's bytes; a payload above kMaxFramePayload is cut to it.
inline constexpr size_t kMaxFramePayload = 64 * 1024;
std::string EncodeFrame(FrameKind kind, std::string_view payload);

// Takes the stream in pieces of any size and gives its frames in order. A frame of an
// unknown kind or a length above the limit breaks the stream: nothing after it is read.
class FrameReader {
  public:
    void Feed(const char* bytes, size_t length);
    std::optional<Frame> Next();
    bool Broken() const { return m_broken; }

  private:
    std::string m_buffer;
    size_t m_at = 0;
    bool m_broken = false;
};

// One line of progress as an event frame's payload, and back.
struct ProgressLine {
    std::string step;
    Progress::Weight weight = Progress::Weight::Step;
    std::string line;
};
std::string EncodeProgressLine(const ProgressLine& line);
std::optional<ProgressLine> DecodeProgressLine(std::string_view payload);

// The device process's report: how the device ended, and whether its line is in the log.
struct ChildReport {
    int status = 0;
    int message = 0;
    int logFailed = 0;
    char address[64] = {};
    int cause = 0;  // a Cause
};
std::string EncodeReport(const ChildReport& report);
std::optional<ChildReport> DecodeReport(std::string_view payload);
