/*
 * Walks the arguments once, storing paths and switches in the options and keeping the listen text
 * apart, then checks the combination and splits that text into address and port. The first problem
 * ends the parse with its reason in *why.
 */
#include "tools/fake_iad/fake_iad_options.h"

#include <cstdlib>

namespace fakeiad {

std::optional<FakeIadOptions> ParseFakeIadOptions(int argc, const char* const* argv,
                                                  std::string* why) {
    FakeIadOptions options;
    // Goes through the same split as a given value, so address and port are set from here, not
    // from the struct's defaults.
    std::string listen = "0.0.0.0:23";
    bool listenGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            // Returns before the required-option check, so help works without a scenario.
            options.help = true;
            return options;
        }
        if (arg == "--nodelay" || arg == "--stdio") {
            (arg == "--nodelay" ? options.noDelay : options.stdio) = true;
            continue;
        }
        if (i + 1 >= argc) {
            *why = "missing value after " + arg;
            return std::nullopt;
        }
        if (arg == "--scenario") {
            options.scenarioPath = argv[++i];
        } else if (arg == "--listen") {
            listen = argv[++i];
            listenGiven = true;
        } else if (arg == "--transcript") {
            options.transcriptPath = argv[++i];
        } else {
            *why = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (options.scenarioPath.empty()) {
        *why = "--scenario is required";
        return std::nullopt;
    }
    if (options.stdio && (listenGiven || options.noDelay)) {
        *why = "--stdio plays on the standard input and output, not on a port";
        return std::nullopt;
    }
    // The last colon separates the port, so the address may hold colons itself: "::1:2323" gives
    // "::1" and 2323.
    const size_t colon = listen.rfind(':');
    const char* digits = colon == std::string::npos ? nullptr : listen.c_str() + colon + 1;
    char* end = nullptr;
    const unsigned long port = digits ? std::strtoul(digits, &end, 10) : 0;
    // An empty port ("host:") leaves end at digits; trailing text ("23x") leaves *end non-zero.
    if (!digits || *end != '\0' || end == digits || port > 65535) {
        *why = "--listen takes ADDR:PORT";
        return std::nullopt;
    }
    options.address = listen.substr(0, colon);
    options.port = static_cast<uint16_t>(port);
    return options;
}

}  // namespace fakeiad
