// The command line of tarnvex-mini-cli, read into one value. Pure: no files, no terminal.
#pragma once

#include <string>
#include <vector>

struct CliOptions {
    enum class Command { None, Help, Version, Agreement, Dhcp, Pppoe, Static, Batch };
    Command command = Command::None;
    bool acceptAgreement = false;
    bool json = false;
    bool userGiven = false;
    std::string user;
    std::string passwordFile;
    bool passwordStdin = false;
    std::vector<std::string> staticValues;  // address, mask, gateway as written
    std::string batchFile;
    std::string logFile;
    std::string transcriptFile;  // --transcript: the dialogue with the IAD written there
    std::string error;           // a usage error; the command is then None
};

// `args` without the program name. Options may stand before or after the command word.
CliOptions ParseCliOptions(const std::vector<std::string>& args);

// The synopsis printed by --help and after a usage error.
const char* CliUsage();
