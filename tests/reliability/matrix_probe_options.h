// matrix_probe's command line (see matrix_probe.cpp for what each option does):
//   matrix_probe open|page MODE [--loopback PORT ADDRESS...] [--fast] [--record]
//                [--iad-nft start|first-exchange RULE] [--pppoe USER PASSWORD]
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProbeOptions {
    std::string stage;                   // "open" or "page"
    std::string mode;                    // the connection mode the run uses
    std::vector<std::string> addresses;  // loopback addresses; empty: the lab's real ones
    int port = 0;
    bool fast = false;
    bool record = false;
    std::string nftPoint;  // "start", "first-exchange" or empty
    std::string nftRule;
    std::string pppoeUser = "user@isp";  // what the PPPoE page stored
    std::string pppoePassword = "secret";

    bool Loopback() const { return !addresses.empty(); }
};

// The options, or nothing when the command line cannot be used; a loopback run accepts only
// 127.x addresses.
std::optional<ProbeOptions> ParseProbeOptions(int argc, char** argv);
