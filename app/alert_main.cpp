// The alert program: shows one system message box and ends with status 1. The link monitor
// turns its process into this program when it meets a fatal error (see fatal_end.h).
// Arguments: icon word ("error" or "exclamation"), caption, text.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/display_check.h"
#include "app/qt_environment.h"
#include "base/command_line.h"
#include "monitor/fatal_end.h"
#include "pages/system_box.h"

int main(int argc, char** argv) {
    const CommandLineOutcome command = ParseAlertCommandLine(ArgumentsOf(argc, argv));
    if (command.action != CommandLineOutcome::Action::Run) {
        std::fputs(command.text.c_str(),
                   command.action == CommandLineOutcome::Action::Print ? stdout : stderr);
        return command.status;
    }
    // The text goes to the error stream first: without a display the box cannot come, and Qt
    // would abort the process on its way there.
    std::fprintf(stderr, "%s: %s\n", argv[2], argv[3]);
    std::fflush(stderr);
    DisplayCheck display;
    if (auto problem = display.Problem()) {
        std::fprintf(stderr, "tarnvex-mini-alert: %s\n", problem->c_str());
        return 1;
    }
    PrepareQtEnvironment();
    // Read before the application object sees the arguments: it would take some for itself.
    SystemMessage message;
    message.icon = std::strcmp(argv[1], kAlertIconError) == 0 ? SystemMessageIcon::Error
                                                              : SystemMessageIcon::Exclamation;
    message.caption = QString::fromLocal8Bit(argv[2]);
    message.text = QString::fromLocal8Bit(argv[3]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    display.Release();
    ShowSystemMessage(message);
    return 1;
}
