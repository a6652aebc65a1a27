// The telnet filter on arbitrary reads: however the bytes are split into reads, the data and
// the answers are those of the whole stream in one read (a CR at the end of a read and the
// NUL after it, a command split anywhere); the data is never longer than the read and holds no
// zero byte; every answer is a whole negotiation command that refuses, or takes ECHO or SGA,
// or offers the window size followed by the size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "channel/telnet_filter.h"
#include "fuzz/fuzz_input.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    TelnetFilter split;
    std::string stream, splitData, splitAnswers;
    while (!in.AtEnd()) {
        std::string read(in.Chunk());
        stream += read;
        const size_t kept = split.Filter(read.data(), read.size(), splitAnswers);
        Check(kept <= read.size());
        Check(read.substr(0, kept).find('\0') == std::string::npos);
        splitData.append(read, 0, kept);
    }
    TelnetFilter whole;
    std::string wholeAnswers;
    std::string all = stream;
    const size_t kept = whole.Filter(all.data(), all.size(), wholeAnswers);
    Check(all.substr(0, kept) == splitData);
    Check(wholeAnswers == splitAnswers);

    const std::string windowSize = WindowSizeCommand(telnet::kWindowColumns, telnet::kWindowRows);
    for (size_t i = 0; i < splitAnswers.size(); i += 3) {
        Check(i + 3 <= splitAnswers.size());
        const auto verb = static_cast<unsigned char>(splitAnswers[i + 1]);
        const auto option = static_cast<unsigned char>(splitAnswers[i + 2]);
        Check(static_cast<unsigned char>(splitAnswers[i]) == telnet::kIac);
        if (verb == telnet::kWill) {
            Check(option == telnet::kWindowSize);
            Check(splitAnswers.compare(i + 3, windowSize.size(), windowSize) == 0);
            i += windowSize.size();
            continue;
        }
        Check(verb == telnet::kDont || verb == telnet::kWont ||
              (verb == telnet::kDo &&
               (option == telnet::kEcho || option == telnet::kSuppressGoAhead)));
    }
    return 0;
}
