/*
 * Turns an argument list into an outcome that says whether to run, print or fail, with the text
 * and exit status that go with it. ArgumentsOf strips the program name, and one of the two parsers
 * judges the rest. A default-made outcome means Run, so an accepted command line is returned as
 * {}.
 */
#include "base/command_line.h"

#include "base/version.h"

namespace {

constexpr const char* kWizard = "tarnvex-mini";
constexpr const char* kAlert = "tarnvex-mini-alert";

bool IsHelp(const std::string& arg) {
    return arg == "-h" || arg == "--help";
}

CommandLineOutcome Print(std::string text) {
    return {CommandLineOutcome::Action::Print, std::move(text), 0};
}

// `what` is a phrase without a full stop or line end: "unknown option '-x'" becomes "tarnvex-mini:
// unknown option '-x'", followed by the hint line.
CommandLineOutcome UsageError(const std::string& program, const std::string& what) {
    return {CommandLineOutcome::Action::Fail,
            program + ": " + what + "\nTry '" + program + " --help' for more information.\n", 2};
}

}  // namespace

std::string WizardUsage() {
    return "Usage: tarnvex-mini [--help | --version]\n"
           "Sets up the WAN connection of a broadband telephone adapter (IAD) on the LAN: the\n"
           "wizard opens on the desktop (X11 or Wayland) and takes no arguments.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Exit status: 0 when the wizard ran, 1 when its link monitor could not work,\n"
           "2 without a display or for a usage error. More in tarnvex-mini(1).\n";
}

std::string AlertUsage() {
    return "Usage: tarnvex-mini-alert ICON CAPTION TEXT\n"
           "   or: tarnvex-mini-alert --help | --version\n"
           "Shows the message box of the tarnvex-mini link monitor (ICON is \"error\" or\n"
           "\"exclamation\") and ends with status 1; the wizard starts it, not users.\n"
           "More in tarnvex-mini-alert(1).\n";
}

std::string VersionText(const std::string& program) {
    return program + " " + kTarnvexVersion + "\n";
}

CommandLineOutcome ParseWizardCommandLine(const std::vector<std::string>& args) {
    // Each path through the body returns, so the first argument alone decides: "--help foo" prints
    // the help, "foo --help" is a usage error.
    for (const std::string& arg : args) {
        if (IsHelp(arg))
            return Print(WizardUsage());
        if (arg == "--version")
            return Print(VersionText(kWizard));
        // A lone "-" and an empty argument are no options; they are reported as unexpected
        // arguments below.
        if (arg.size() > 1 && arg[0] == '-')
            return UsageError(kWizard, "unknown option '" + arg + "'");
        return UsageError(kWizard, "unexpected argument '" + arg + "': the wizard takes none");
    }
    return {};
}

CommandLineOutcome ParseAlertCommandLine(const std::vector<std::string>& args) {
    // The count is tested first, so that "--help" or "--version" can still be the caption or text
    // of a box when three arguments are given.
    if (args.size() == 1 && IsHelp(args[0]))
        return Print(AlertUsage());
    if (args.size() == 1 && args[0] == "--version")
        return Print(VersionText(kAlert));
    // Only the number is checked here; the icon word passes through unexamined.
    if (args.size() != 3)
        return UsageError(kAlert, "expected ICON CAPTION TEXT, got " + std::to_string(args.size()) +
                                      " argument" + (args.size() == 1 ? "" : "s"));
    return {};
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
    // argc can be 0, and argv + 1 would then lie beyond argv + argc.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}
