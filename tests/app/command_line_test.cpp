/*
 * Checks command-line handling at two levels. The parser suites call the wizard's and the alert's
 * parse functions directly and compare the action, exit status and a piece of the text. The last
 * suite starts the built programs as child processes and checks the same kind of answer through
 * exit code, stdout and stderr. Each suite is driven by a table of rows, so a new case is a new
 * row, and RowName supplies the test names.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <string>
#include <vector>

#include "base/version.h"
#include "named_rows.h"

namespace {

using Action = CommandLineOutcome::Action;

// One parser call and its expected outcome. The arguments exclude the program name.
struct LineCase {
    const char* name;
    std::vector<std::string> args;
    Action action;
    int status;
    const char* says;  // a piece of the printed text
};
using named_rows::PrintTo;

class WizardLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WizardLine, TakesOnlyHelpAndVersion) {
    const LineCase& c = GetParam();
    CommandLineOutcome out = ParseWizardCommandLine(c.args);
    EXPECT_EQ(out.action, c.action);
    EXPECT_EQ(out.status, c.status);
    // A substring match leaves the rest of the wording free to change without touching the table.
    EXPECT_NE(out.text.find(c.says), std::string::npos) << out.text;
}

// The version rows keep a pointer into this string, so it has to live as long as the tests; a
// temporary would leave them dangling.
const std::string kVersionLine = std::string("tarnvex-mini ") + kTarnvexVersion + "\n";

// Arguments count from left to right: --version before --help prints the version, while -x before
// --help fails with status 2 although help was asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, WizardLine,
    ::testing::Values(
        LineCase{"Nothing", {}, Action::Run, 0, ""},
        LineCase{"Help", {"--help"}, Action::Print, 0, "Usage: tarnvex-mini"},
        LineCase{"ShortHelp", {"-h"}, Action::Print, 0, "Usage: tarnvex-mini"},
        LineCase{"Version", {"--version"}, Action::Print, 0, kVersionLine.c_str()},
        LineCase{"FirstOfTwoCounts", {"--version", "--help"}, Action::Print, 0, "tarnvex-mini "},
        // The toolkit's own options are not passed through.
        LineCase{"QtPlatform",
                 {"-platform", "offscreen"},
                 Action::Fail,
                 2,
                 "unknown option '-platform'"},
        LineCase{"QtStyle", {"-style=fusion"}, Action::Fail, 2, "unknown option '-style=fusion'"},
        LineCase{"Unknown", {"--verbose"}, Action::Fail, 2, "Try 'tarnvex-mini --help'"},
        LineCase{"UnknownBeforeHelp", {"-x", "--help"}, Action::Fail, 2, "unknown option '-x'"},
        LineCase{
            "Argument", {"192.168.100.1"}, Action::Fail, 2, "unexpected argument '192.168.100.1'"}),
    RowName);

// The alert parser gets its own suite because three arguments make a valid box there, whereas the
// wizard accepts no plain argument.
class AlertLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(AlertLine, TakesABoxOrHelpOrVersion) {
    const LineCase& c = GetParam();
    CommandLineOutcome out = ParseAlertCommandLine(c.args);
    EXPECT_EQ(out.action, c.action);
    EXPECT_EQ(out.status, c.status);
    EXPECT_NE(out.text.find(c.says), std::string::npos) << out.text;
}

// The number of arguments decides first: error, --help, --version are three and so form a box,
// while --help alone prints the usage. None or two fail, and the message states the count
// received.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertLine,
    ::testing::Values(
        LineCase{"Box", {"error", "Error", "socket error: 13"}, Action::Run, 0, ""},
        // A box's text is never taken for an option.
        LineCase{"TextLikeAnOption", {"error", "--help", "--version"}, Action::Run, 0, ""},
        LineCase{"Help", {"--help"}, Action::Print, 0, "Usage: tarnvex-mini-alert ICON"},
        LineCase{"Version", {"--version"}, Action::Print, 0, "tarnvex-mini-alert "},
        LineCase{"Nothing", {}, Action::Fail, 2, "got 0 arguments"},
        LineCase{"TooFew", {"error", "Error"}, Action::Fail, 2, "got 2 arguments"}),
    RowName);

// The programs as a user starts them from a terminal without any display: the options are
// answered before anything looks for one.
struct RunCase {
    const char* name;
    const char* program;
    QStringList args;
    int status;
    bool toStdout;  // else stderr
    const char* says;
};

class ProgramLine : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProgramLine, AnswersWithoutADisplay) {
    const RunCase& c = GetParam();
    // Setting an explicit environment keeps the child from inheriting the display variables of the
    // session that runs the tests.
    QProcessEnvironment env;  // nothing: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
    env.insert("PATH", "/usr/bin:/bin");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(c.program, c.args);
    // This is false if the program did not start or still runs after ten seconds, for instance
    // because it opened a window instead of answering.
    ASSERT_TRUE(p.waitForFinished(10000));
    // The exit code means something only after a normal exit, not after a crash.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.status);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QString& said = c.toStdout ? out : err;
    EXPECT_TRUE(said.contains(c.says))
        << "stdout: " << out.toStdString() << "\nstderr: " << err.toStdString();
    // An answer belongs on one stream only, so a stray warning on the other fails the case.
    EXPECT_TRUE((c.toStdout ? err : out).isEmpty())
        << "stdout: " << out.toStdString() << "\nstderr: " << err.toStdString();
    // Looking at one stream is enough, as the other has just been checked to be empty.
    EXPECT_FALSE(said.contains("no display")) << said.toStdString();
}

// Help and version go to stdout with status 0; usage errors go to stderr with status 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramLine,
    ::testing::Values(
        RunCase{"WizardHelp", WIZARD_PATH, {"--help"}, 0, true, "Usage: tarnvex-mini"},
        RunCase{"WizardVersion", WIZARD_PATH, {"--version"}, 0, true, kVersionLine.c_str()},
        RunCase{"WizardUnknown", WIZARD_PATH, {"--bogus"}, 2, false, "unknown option '--bogus'"},
        RunCase{"WizardQtOption",
                WIZARD_PATH,
                {"-platform", "offscreen"},
                2,
                false,
                "unknown option '-platform'"},
        RunCase{"AlertVersion", ALERT_PATH, {"--version"}, 0, true, "tarnvex-mini-alert "},
        RunCase{"AlertWrongCount", ALERT_PATH, {"error"}, 2, false, "expected ICON CAPTION TEXT"}),
    RowName);

}  // namespace
