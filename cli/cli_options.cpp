/*
 * Reads the argument words into one CliOptions value, or into a refusal that carries its reason.
 * ParseCliOptions walks the words once, filling options through two tables and collecting the rest
 * as operands; it judges which options fit together only afterwards, when the command word and all
 * options are known. Runs over many rows return first, then queue and ports go to parsers of their
 * own, and the single-device commands come last. That order matters, since the later branches rely
 * on what the earlier ones have already refused.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/iad_constants.h"
#include "cli/interrupts.h"
#include "cli/port_names.h"

namespace {

using Command = CliOptions::Command;
using Verbosity = CliOptions::Verbosity;

// Starts from a fresh CliOptions, so nothing read so far survives: the command is None and error
// alone is filled. Callers return it at once, so the first problem found is the one reported.
CliOptions Refuse(std::string why) {
    CliOptions refused;
    refused.error = std::move(why);
    return refused;
}

// Other users can read every argument in the process list.
constexpr const char* kNoPasswordArgument =
    "a password is never taken from the command line: use the terminal prompt, a password "
    "file or standard input (see --help)";

// One row of the table of options that take a value. An option with a null given is known to be
// present by its non-empty text, so the parse loop must refuse an empty value for it; one with a
// flag may be empty and still count as given.
struct ValueOption {
    std::string CliOptions::*value;
    bool* given;  // set when the option appears; null when the value itself says so
    const char* what;
};

// `ports setup IFACE...`, `ports teardown [IFACE...]`, `ports list`; IFACE may be a list.
CliOptions ParsePortsCommand(CliOptions o, const std::vector<std::string>& operands,
                             bool otherOption) {
    using Action = CliOptions::PortsAction;
    static const std::map<std::string, Action> kActions{
        {"setup", Action::Setup}, {"teardown", Action::Teardown}, {"list", Action::List}};
    // The caller works out otherOption, since it knows which options were seen; --json is not part
    // of it.
    if (otherOption)
        return Refuse("ports takes no option but --json");
    // operands[0] is the word ports itself. Without a second word the lookup is skipped, and the
    // result is the same refusal as for an unknown action.
    auto action = operands.size() > 1 ? kActions.find(operands[1]) : kActions.end();
    if (action == kActions.end())
        return Refuse("ports needs setup IFACE..., teardown [IFACE...] or list");
    o.portsAction = action->second;
    // Each word may be a list, NAME[,NAME...] as --ports takes it, so that one setting can
    // name the ports of both (a service's). An empty word is an empty name, never none.
    for (auto word = operands.begin() + 2; word != operands.end(); ++word) {
        for (std::string& name : SplitPortList(*word))
            o.interfaces.push_back(std::move(name));
    }
    // Teardown is the one action that may come with or without names: setup needs at least one and
    // list takes none.
    if (o.portsAction == Action::Setup && o.interfaces.empty())
        return Refuse("ports setup needs the interfaces to make ports of");
    if (o.portsAction == Action::List && !o.interfaces.empty())
        return Refuse("ports list takes no further arguments");
    // Checked once all words are split and joined, so that the check covers the list as a whole
    // and not one word at a time.
    if (auto why = NameListProblem(o.interfaces, kDeviceSlots, InterfaceNameProblem))
        return Refuse("ports " + operands[1] + ": " + *why);
    o.command = Command::Ports;
    return o;
}

// The station's name: the queue shows it and the stations' logs hold it.
std::optional<std::string> StationNameProblem(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return "--station takes a name of 1 to 64 characters";
    // name[0] and back() rely on the empty name having been refused above.
    if (name[0] == '-' || name[0] == ' ' || name.back() == ' ')
        return "--station: a name neither begins with - nor begins or ends with a blank";
    // Read as unsigned, so that bytes from 0x80 up, as UTF-8 names have them, pass; as negative
    // signed values they would fall below 0x20 and be refused.
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7f)
            return "--station: a name holds no control character";
    }
    return std::nullopt;
}

// `queue ACTION CONNINFO ...`: the line's queue in PostgreSQL, for its owner.
CliOptions ParseQueueCommand(CliOptions o, const std::vector<std::string>& operands,
                             bool otherOption) {
    using Action = CliOptions::QueueAction;
    static const std::map<std::string, Action> kActions{{"init", Action::Init},
                                                        {"import", Action::Import},
                                                        {"status", Action::Status},
                                                        {"export", Action::Export},
                                                        {"requeue", Action::Requeue}};
    // --silent-after is not counted in otherOption; it is judged at the end of this function, when
    // the action is known.
    if (otherOption)
        return Refuse("queue takes no option but --json (and --silent-after with init)");
    auto action = operands.size() > 1 ? kActions.find(operands[1]) : kActions.end();
    if (action == kActions.end())
        return Refuse(
            "queue needs init, import, status, export or requeue, then the queue's CONNINFO");
    o.queueAction = action->second;
    const std::string& word = operands[1];
    if (operands.size() < 3)
        return Refuse("queue " + word + " needs the queue's CONNINFO (libpq's words or URI)");
    // An empty CONNINFO passes, since it stands for libpq's defaults; only a missing word is
    // refused.
    o.queueConninfo = operands[2];
    // Counts the words after queue, the action and the CONNINFO. The size check above keeps this
    // unsigned subtraction from wrapping round. `queue import CONNINFO a.csv` has four operands,
    // so rest is 1.
    const size_t rest = operands.size() - 3;
    switch (o.queueAction) {
        case Action::Init:
        case Action::Status:
            if (rest != 0)
                return Refuse("queue " + word + " takes nothing after the CONNINFO");
            break;
        case Action::Import:
        case Action::Export:
            if (rest != 1 || operands[3].empty())
                return Refuse("queue " + word + " needs one FILE.csv after the CONNINFO");
            o.queueFile = operands[3];
            // Standard output holds the CSV then: no JSON objects among its lines.
            if (o.json && o.queueAction == Action::Export && o.queueFile == "-")
                return Refuse(
                    "queue export - writes the CSV on standard output: give a file "
                    "with --json");
            break;
        case Action::Requeue:
            if (rest == 0)
                return Refuse("queue requeue needs the rows to put back (their numbers)");
            for (size_t i = 3; i < operands.size(); ++i) {
                const std::string& n = operands[i];
                long long row = 0;
                // Eighteen digits fit a long long whatever they are, so std::stoll cannot run out
                // of range here. Refusing a leading zero turns away both 0 and 007, and the digit
                // test turns away signs and blanks.
                const bool digits =
                    !n.empty() && n.size() <= 18 && n[0] != '0' &&
                    std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
                if (digits)
                    row = std::stoll(n);
                if (!digits || row < 1)
                    return Refuse("queue requeue takes the queue's row numbers, not " + n);
                // The numbers keep the order given, and a repeated one is kept twice.
                o.requeueRows.push_back(row);
            }
            break;
    }
    if (!o.silentAfterText.empty()) {
        if (o.queueAction != Action::Init)
            return Refuse("--silent-after belongs to queue init");
        const std::string& n = o.silentAfterText;
        // Five digits at most keep std::stoi in range; other text becomes 0, which the range check
        // below refuses. So 90 is taken, 1 and 86401 fail the range as they are, and 100000 and 5m
        // fail it as 0.
        const bool digits = n.size() <= 5 && std::all_of(n.begin(), n.end(), [](char c) {
                                return c >= '0' && c <= '9';
                            });
        o.silentAfter = digits ? std::stoi(n) : 0;
        if (o.silentAfter < 2 || o.silentAfter > 86400)
            return Refuse("--silent-after takes the seconds from 2 to 86400");
    }
    o.command = Command::Queue;
    return o;
}

}  // namespace

// A string literal, so the pointer stays valid for the whole run and the caller frees nothing.
const char* CliUsage() {
    return "usage: tarnvex-mini-cli [OPTIONS] dhcp\n"
           "       tarnvex-mini-cli [OPTIONS] pppoe --user NAME\n"
           "                        [--password-file FILE | --password-stdin]\n"
           "       tarnvex-mini-cli [OPTIONS] static ADDRESS MASK GATEWAY\n"
           "       tarnvex-mini-cli [OPTIONS] --batch FILE.csv [--log FILE.csv [--again]]\n"
           "                        [--ports NAME[,NAME...]] [--retry N] [--dry-run]\n"
           "                        [--metrics-dir DIR]\n"
           "       tarnvex-mini-cli [OPTIONS] --queue CONNINFO [--station NAME]\n"
           "                        [--log FILE.csv] [--ports NAME[,NAME...]] [--retry N]\n"
           "                        [--metrics-dir DIR]\n"
           "       tarnvex-mini-cli [--json] queue init CONNINFO [--silent-after SECONDS]\n"
           "                        | queue import CONNINFO FILE.csv | queue status CONNINFO\n"
           "                        | queue export CONNINFO FILE.csv | queue requeue CONNINFO "
           "ROW...\n"
           "       tarnvex-mini-cli [--json] ports setup IFACE... | ports teardown [IFACE...]\n"
           "                        | ports list\n"
           "       tarnvex-mini-cli agreement | --help | --version\n"
           "options: --accept-agreement  --json  -q (the result only)  -v (pings, device text)\n"
           "         --login-user NAME [--login-password-file FILE | --login-password-stdin]\n"
           "         --transcript FILE (the dialogue with the IAD; not with --batch)\n"
           "every option with a value also takes it as --option=VALUE\n";
}

CliOptions ParseCliOptions(const std::vector<std::string>& args) {
    // The commands that are a single word to look up. queue and ports have branches of their own,
    // a batch has no command word, and help and version are options.
    static const std::map<std::string, Command> kWords{{conn_mode::kDhcp, Command::Dhcp},
                                                       {conn_mode::kPppoe, Command::Pppoe},
                                                       {conn_mode::kStatic, Command::Static},
                                                       {"agreement", Command::Agreement}};
    CliOptions o;
    bool quiet = false;
    bool verbose = false;
    // Holds pointers into o and the two locals, so it is built anew in each call and cannot be
    // static as kWords is. The same goes for the given pointers in the next table: o must stay in
    // place while the loop runs.
    const std::map<std::string, bool*> flags{{"--accept-agreement", &o.acceptAgreement},
                                             {"--json", &o.json},
                                             {"--password-stdin", &o.passwordStdin},
                                             {"--login-password-stdin", &o.loginPasswordStdin},
                                             {"-q", &quiet},
                                             {"--quiet", &quiet},
                                             {"-v", &verbose},
                                             {"--verbose", &verbose},
                                             {"--again", &o.again},
                                             {"--dry-run", &o.dryRun}};
    const std::map<std::string, ValueOption> valued{
        {"--user", {&CliOptions::user, &o.userGiven, "a name"}},
        {"--password-file", {&CliOptions::passwordFile, nullptr, "a file"}},
        {"--login-user", {&CliOptions::loginUser, &o.loginUserGiven, "a name"}},
        {"--login-password-file", {&CliOptions::loginPasswordFile, nullptr, "a file"}},
        {"--batch", {&CliOptions::batchFile, nullptr, "a file"}},
        {"--queue", {&CliOptions::queueConninfo, &o.queueGiven, "the queue's CONNINFO"}},
        {"--station", {&CliOptions::station, &o.stationGiven, "a name"}},
        {"--silent-after", {&CliOptions::silentAfterText, nullptr, "a number of seconds"}},
        {"--log", {&CliOptions::logFile, nullptr, "a file"}},
        {"--transcript", {&CliOptions::transcriptFile, nullptr, "a file"}},
        {"--ports", {&CliOptions::portsText, nullptr, "a list of ports"}},
        {"--retry", {&CliOptions::retryText, nullptr, "a number of attempts"}},
        {"--metrics-dir", {&CliOptions::metricsDir, nullptr, "a folder"}}};

    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything after -- is an operand, even a word that begins with a dash; the --
            // itself is dropped.
            operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // A lone - is an operand, which is how queue export can be given it as its file. An empty
        // argument lands here too, and must be kept, because static accepts an empty MASK.
        if (arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        // Only a long option is split, and at its first =, so --queue=host=db gives the name
        // --queue and the value host=db. Without a = equals is npos, and substr then takes the
        // whole word as the name.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> inlineValue;
        if (equals != std::string::npos)
            inlineValue = arg.substr(equals + 1);

        // Returns at once, so later words are not read and the checks on combinations below do not
        // run. A word refused earlier in the line still wins, because that refusal has already
        // returned.
        if (name == "--help" || name == "-h") {
            o.command = Command::Help;
            return o;
        }
        if (name == "--version") {
            o.command = Command::Version;
            return o;
        }
        // Compared by name, so --password=VALUE is caught as well as --password VALUE. The refusal
        // is a fixed text and does not repeat the value.
        if (name == "--password" || name == "--login-password")
            return Refuse(kNoPasswordArgument);
        if (auto flag = flags.find(name); flag != flags.end()) {
            if (inlineValue)
                return Refuse(name + " takes no value");
            *flag->second = true;
            continue;
        }
        auto option = valued.find(name);
        if (option == valued.end())
            return Refuse("unknown option " + name);
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next word is taken even when it begins with a dash: --user -v names the user -v
            // and leaves verbose unset. The increment keeps the loop from reading that word a
            // second time.
            value = args[++i];
        } else {
            return Refuse(name + " needs " + option->second.what);
        }
        // A name may be empty (the page's own check then speaks); a file may not.
        if (value.empty() && !option->second.given)
            return Refuse(name + " needs " + option->second.what);
        // An option given twice keeps its last value.
        o.*(option->second.value) = value;
        if (option->second.given)
            *option->second.given = true;
    }
    if (quiet && verbose)
        return Refuse("give either -q or -v, not both");
    o.verbosity = quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal;

    const bool loginPassword = !o.loginPasswordFile.empty() || o.loginPasswordStdin;
    if (!o.loginPasswordFile.empty() && o.loginPasswordStdin)
        return Refuse("give either --login-password-file or --login-password-stdin, not both");
    if (o.passwordStdin && o.loginPasswordStdin)
        return Refuse("standard input holds one password: give the other one in a file");
    // With this refused, loginUserGiven alone tells the queue and ports branches below that some
    // login option was given.
    if (loginPassword && !o.loginUserGiven)
        return Refuse("--login-password-file and --login-password-stdin belong to --login-user");

    if (o.queueGiven && !o.batchFile.empty())
        return Refuse("give either --batch or --queue: the rows come from one of them");
    if (o.stationGiven && !o.queueGiven)
        return Refuse("--station belongs to --queue");
    if (o.queueGiven) {
        if (o.again || o.dryRun)
            return Refuse(std::string(o.again ? "--again" : "--dry-run") +
                          " belongs to --batch: the queue knows what is configured, and its "
                          "rows were checked when they were imported");
        if (o.stationGiven) {
            if (auto why = StationNameProblem(o.station))
                return Refuse(*why);
        }
    }
    // Must come before the batch branch, which returns without looking at --silent-after. With
    // queue as the command word it passes here, and ParseQueueCommand then insists on init.
    if (!o.silentAfterText.empty() && (operands.empty() || operands[0] != "queue"))
        return Refuse("--silent-after belongs to queue init");
    // Both sources of rows end in the one command Batch; queueGiven tells them apart afterwards.
    // The two strings let the refusals name the option that was really given.
    if (!o.batchFile.empty() || o.queueGiven) {
        const std::string rowsOption = o.queueGiven ? "--queue" : "--batch";
        const std::string from = o.queueGiven ? "the queue" : "the file";
        if (!operands.empty())
            return Refuse(rowsOption + " takes its modes from " + from + ", not from " +
                          operands[0]);
        if (o.userGiven || !o.passwordFile.empty() || o.passwordStdin)
            return Refuse(rowsOption + " takes the PPPoE accounts from " + from);
        if (!o.transcriptFile.empty())
            return Refuse(rowsOption + " writes one transcript per device beside its --log");
        if (!o.portsText.empty()) {
            // These are checked as namespace names, while the ports command checks its operands as
            // interface names; both lists use kDeviceSlots.
            o.ports = SplitPortList(o.portsText);
            if (auto why = NameListProblem(o.ports, kDeviceSlots, NamespaceNameProblem))
                return Refuse("--ports: " + *why);
        }
        if (!o.retryText.empty()) {
            const std::string& n = o.retryText;
            // The text is not empty here, so one character in the range is the whole number: 3
            // gives three further attempts, while 10, -1 and 03 are refused for their length.
            if (n.size() > 1 || n[0] < '0' || n[0] > '9')
                return Refuse("--retry takes a number of further attempts from 0 to 9");
            o.retries = n[0] - '0';
        }
        if (o.again && o.logFile.empty())
            return Refuse(
                "--again belongs to --log: it configures again what the log says is "
                "configured");
        o.command = Command::Batch;
        return o;
    }
    if (!operands.empty() && operands[0] == "queue") {
        // Lists what queue does not take. --batch and --queue have returned above, and --station
        // without --queue was refused, so they need no mention. --json and --silent-after are left
        // out because queue allows them. An option added to the program must be added here too, or
        // queue would ignore it silently.
        const bool otherOption = o.acceptAgreement || quiet || verbose || o.userGiven ||
                                 !o.passwordFile.empty() || o.passwordStdin || o.loginUserGiven ||
                                 !o.transcriptFile.empty() || !o.logFile.empty() ||
                                 !o.portsText.empty() || !o.retryText.empty() || o.again ||
                                 o.dryRun || !o.metricsDir.empty();
        return ParseQueueCommand(std::move(o), operands, otherOption);
    }
    // No batch or queue run gets this far, so their options have no use any more. They are tested
    // before the missing command, so a line with nothing but --log is told about --log.
    if (!o.logFile.empty())
        return Refuse("--log belongs to --batch");
    if (!o.portsText.empty())
        return Refuse("--ports belongs to --batch");
    // Names only the first one found, in the order of the chain: --again with --dry-run reports
    // --again.
    if (!o.retryText.empty() || o.again || o.dryRun || !o.metricsDir.empty())
        return Refuse(std::string(!o.retryText.empty() ? "--retry"
                                  : o.again            ? "--again"
                                  : o.dryRun           ? "--dry-run"
                                                       : "--metrics-dir") +
                      " belongs to --batch");
    if (operands.empty())
        return Refuse("no command given");
    if (operands[0] == "ports") {
        // Shorter than the list for queue, because --log, --ports, --retry, --again, --dry-run and
        // --metrics-dir have been refused just above.
        const bool otherOption = o.acceptAgreement || quiet || verbose || o.userGiven ||
                                 !o.passwordFile.empty() || o.passwordStdin || o.loginUserGiven ||
                                 !o.transcriptFile.empty();
        return ParsePortsCommand(std::move(o), operands, otherOption);
    }
    auto word = kWords.find(operands[0]);
    if (word == kWords.end())
        return Refuse("unknown command " + operands[0]);
    o.command = word->second;
    // The command word counts too, so static with its three values makes four. A MASK left to the
    // default must still stand there as an empty argument, or the count is wrong.
    const size_t expected = o.command == Command::Static ? 4 : 1;
    if (operands.size() != expected) {
        if (o.command == Command::Static)
            return Refuse(
                "static needs ADDRESS MASK GATEWAY (an empty MASK gets the class default)");
        return Refuse(operands[0] + " takes no further arguments");
    }
    // The values are kept as written; only their number is checked here.
    if (o.command == Command::Static)
        o.staticValues.assign(operands.begin() + 1, operands.end());
    const bool passwordOption = !o.passwordFile.empty() || o.passwordStdin;
    // An empty user name passes, since userGiven records that the option appeared. Giving no
    // password option is allowed as well; only both together are refused.
    if (o.command == Command::Pppoe) {
        if (!o.userGiven)
            return Refuse("pppoe needs --user NAME");
        if (!o.passwordFile.empty() && o.passwordStdin)
            return Refuse("give either --password-file or --password-stdin, not both");
    } else if (o.userGiven || passwordOption) {
        return Refuse("--user and the password options belong to pppoe");
    }
    return o;
}
