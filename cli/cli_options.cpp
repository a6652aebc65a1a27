#include "cli/cli_options.h"

#include <map>

namespace {

using Command = CliOptions::Command;

CliOptions Refuse(std::string why) {
    CliOptions refused;
    refused.error = std::move(why);
    return refused;
}

}  // namespace

const char* CliUsage() {
    return "usage: tarnvex-mini-cli [--accept-agreement] [--json] [--transcript FILE] dhcp\n"
           "       tarnvex-mini-cli [--accept-agreement] [--json] [--transcript FILE] pppoe\n"
           "                        --user NAME [--password-file FILE | --password-stdin]\n"
           "       tarnvex-mini-cli [--accept-agreement] [--json] [--transcript FILE] static\n"
           "                        ADDRESS MASK GATEWAY\n"
           "       tarnvex-mini-cli [--accept-agreement] [--json] --batch FILE.csv [--log "
           "FILE.csv]\n"
           "       tarnvex-mini-cli agreement | --help | --version\n";
}

CliOptions ParseCliOptions(const std::vector<std::string>& args) {
    static const std::map<std::string, Command> kWords{{"dhcp", Command::Dhcp},
                                                       {"pppoe", Command::Pppoe},
                                                       {"static", Command::Static},
                                                       {"agreement", Command::Agreement}};
    CliOptions o;
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string* into) {
            if (i + 1 >= args.size())
                return false;
            *into = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            o.command = Command::Help;
            return o;
        } else if (arg == "--version") {
            o.command = Command::Version;
            return o;
        } else if (arg == "--accept-agreement") {
            o.acceptAgreement = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--password-stdin") {
            o.passwordStdin = true;
        } else if (arg == "--user") {
            if (!value(&o.user))
                return Refuse("--user needs a name");
            o.userGiven = true;
        } else if (arg == "--password-file") {
            if (!value(&o.passwordFile) || o.passwordFile.empty())
                return Refuse("--password-file needs a file");
        } else if (arg == "--batch") {
            if (!value(&o.batchFile) || o.batchFile.empty())
                return Refuse("--batch needs a file");
        } else if (arg == "--log") {
            if (!value(&o.logFile) || o.logFile.empty())
                return Refuse("--log needs a file");
        } else if (arg == "--transcript") {
            if (!value(&o.transcriptFile) || o.transcriptFile.empty())
                return Refuse("--transcript needs a file");
        } else if (arg == "--password" || arg.rfind("--password=", 0) == 0) {
            // Other users can read every argument in the process list.
            return Refuse(
                "a password is never taken from the command line: use the terminal prompt, "
                "--password-file FILE or --password-stdin");
        } else if (arg == "--") {
            operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Refuse("unknown option " + arg);
        } else {
            operands.push_back(arg);
        }
    }

    if (!o.batchFile.empty()) {
        if (!operands.empty())
            return Refuse("--batch takes its modes from the file, not from " + operands[0]);
        if (o.userGiven || !o.passwordFile.empty() || o.passwordStdin)
            return Refuse("--batch takes the PPPoE accounts from the file");
        if (!o.transcriptFile.empty())
            return Refuse("--batch writes one transcript per device beside its --log");
        o.command = Command::Batch;
        return o;
    }
    if (!o.logFile.empty())
        return Refuse("--log belongs to --batch");
    if (operands.empty())
        return Refuse("no command given");
    auto word = kWords.find(operands[0]);
    if (word == kWords.end())
        return Refuse("unknown command " + operands[0]);
    o.command = word->second;
    const size_t expected = o.command == Command::Static ? 4 : 1;
    if (operands.size() != expected) {
        if (o.command == Command::Static)
            return Refuse(
                "static needs ADDRESS MASK GATEWAY (an empty MASK gets the class default)");
        return Refuse(operands[0] + " takes no further arguments");
    }
    if (o.command == Command::Static)
        o.staticValues.assign(operands.begin() + 1, operands.end());
    const bool passwordOption = !o.passwordFile.empty() || o.passwordStdin;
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
