// The programs' command lines: the common options --help and --version, and nothing else
// that the toolkit could take for itself. Pure rules; the caller prints and exits.
#pragma once

#include <string>
#include <vector>

struct CommandLineOutcome {
    enum class Action { Run, Print, Fail };
    Action action = Action::Run;
    std::string text;  // for Print: what goes to stdout; for Fail: what goes to stderr
    int status = 0;    // the exit status for Print (0) and Fail (2)
};

// The wizard's command line without the program name: "-h"/"--help" and "--version" print
// and end the program, the first of them that comes counting; any other option, and any
// argument, is a usage error with status 2. Run only for an empty command line.
CommandLineOutcome ParseWizardCommandLine(const std::vector<std::string>& args);

// The alert program's: exactly icon word, caption and text to run; "-h"/"--help" or
// "--version" alone print; anything else is a usage error with status 2.
CommandLineOutcome ParseAlertCommandLine(const std::vector<std::string>& args);

std::string WizardUsage();
std::string AlertUsage();

// "PROGRAM VERSION" and a line end.
std::string VersionText(const std::string& program);

// The arguments after argv[0].
std::vector<std::string> ArgumentsOf(int argc, char** argv);
