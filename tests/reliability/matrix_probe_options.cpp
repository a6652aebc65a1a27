/*
 * Reads the arguments in one pass from left to right, then checks the collected addresses. An
 * unknown word, or an option short of its values, refuses the whole command line.
 */
#include "matrix_probe_options.h"

#include <cstdlib>

std::optional<ProbeOptions> ParseProbeOptions(int argc, char** argv) {
    if (argc < 3)
        return std::nullopt;
    ProbeOptions options;
    options.stage = argv[1];
    options.mode = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--loopback" && i + 1 < argc) {
            options.port = std::atoi(argv[++i]);
            while (i + 1 < argc && argv[i + 1][0] != '-')
                options.addresses.push_back(argv[++i]);
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--record") {
            options.record = true;
        } else if (arg == "--iad-nft" && i + 2 < argc) {
            options.nftPoint = argv[++i];
            options.nftRule = argv[++i];
        } else if (arg == "--pppoe" && i + 2 < argc) {
            options.pppoeUser = argv[++i];
            options.pppoePassword = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    for (const std::string& a : options.addresses)
        if (a.compare(0, 4, "127.") != 0)
            return std::nullopt;
    return options;
}
