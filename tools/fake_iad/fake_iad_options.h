// The fake-iad program's command line:
//   fake-iad --scenario FILE [--listen ADDR:PORT] [--transcript FILE] [--nodelay]
//   fake-iad --scenario FILE --stdio [--transcript FILE]
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fakeiad {

struct FakeIadOptions {
    bool help = false;  // -h or --help: print the usage and do nothing else
    std::string scenarioPath;
    std::string transcriptPath;  // empty: no transcript
    std::string address = "0.0.0.0";
    uint16_t port = 23;
    bool noDelay = false;  // --nodelay: TCP_NODELAY on every connection
    bool stdio = false;    // --stdio: one connection, on the standard input and output
};

inline constexpr const char* kFakeIadUsage =
    "usage: fake-iad --scenario FILE [--listen ADDR:PORT] [--transcript FILE] [--nodelay]\n"
    "       fake-iad --scenario FILE --stdio [--transcript FILE]";

// The options, or nothing with the reason in *why when the command line cannot be used.
std::optional<FakeIadOptions> ParseFakeIadOptions(int argc, const char* const* argv,
                                                  std::string* why);

}  // namespace fakeiad
