// The command line of tarnvex-mini-cli, read into one value. Pure: no files, no terminal.
#pragma once

#include <string>
#include <vector>

struct CliOptions {
    enum class Command { None, Help, Version, Agreement, Dhcp, Pppoe, Static, Batch, Ports, Queue };
    enum class PortsAction { Setup, Teardown, List };
    enum class QueueAction { Init, Import, Status, Export, Requeue };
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
    // --queue CONNINFO: the batch's rows from the line's queue (libpq's words; empty: its
    // defaults), as the station --station NAME (the host name when not given).
    bool queueGiven = false;
    std::string queueConninfo;
    bool stationGiven = false;
    std::string station;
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
    // `queue init|import|status|export|requeue CONNINFO ...`: the conninfo is queueConninfo.
    QueueAction queueAction = QueueAction::Status;
    std::string queueFile;               // import: the batch file; export: where to write
    std::vector<long long> requeueRows;  // requeue: the queue's numbers of the rows
    int silentAfter = 0;                 // init --silent-after SECONDS; 0: not given
    std::string silentAfterText;         // as written
    std::string transcriptFile;          // --transcript: the dialogue with the IAD written there
    std::string error;  // a usage error (it may quote an argument); the command is then None
};

// `args` without the program name. Options may stand before or after the command word; an
// option with a value takes it as the next argument or after "=" (--user=alice).
CliOptions ParseCliOptions(const std::vector<std::string>& args);

// The synopsis printed by --help and after a usage error.
const char* CliUsage();
