// The command line of tarnvex-mini-cli, read into one value. Pure: no files, no terminal.
#pragma once

#include <string>
#include <vector>

struct CliOptions {
    enum class Command { None, Help, Version, Agreement, Dhcp, Pppoe, Static, Batch, Ports };
    enum class PortsAction { Setup, Teardown, List };
    enum class Verbosity { Quiet, Normal, Verbose };
    Command command = Command::None;
    bool acceptAgreement = false;
    bool json = false;
    Verbosity verbosity = Verbosity::Normal;
    // The PPPoE account of a single run.
    bool userGiven = false;
    std::string user;
    std::string passwordFile;
    bool passwordStdin = false;
    // The IAD's own login, in place of the login settings file's.
    bool loginUserGiven = false;
    std::string loginUser;
    std::string loginPasswordFile;
    bool loginPasswordStdin = false;
    std::vector<std::string> staticValues;  // address, mask, gateway as written
    std::string batchFile;
    std::string logFile;
    // --retry N: further attempts for a device whose attempt a new one can mend.
    int retries = 0;
    std::string retryText;  // as written
    bool again = false;     // --again: the rows the log says are configured are configured again
    bool dryRun = false;    // --dry-run: the file checked and its lines shown; nothing sent
    // --ports: the batch's station, named network namespaces (empty: the plain network).
    std::vector<std::string> ports;
    std::string portsText;  // --ports as written
    // --metrics-dir: the folder where a batch keeps its metrics file (empty: none).
    std::string metricsDir;
    // `ports setup|teardown|list` and its interfaces.
    PortsAction portsAction = PortsAction::List;
    std::vector<std::string> interfaces;
    std::string transcriptFile;  // --transcript: the dialogue with the IAD written there
    std::string error;  // a usage error (it may quote an argument); the command is then None
};

// `args` without the program name. Options may stand before or after the command word; an
// option with a value takes it as the next argument or after "=" (--user=alice).
CliOptions ParseCliOptions(const std::vector<std::string>& args);

// The synopsis printed by --help and after a usage error.
const char* CliUsage();
