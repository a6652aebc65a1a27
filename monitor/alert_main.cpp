// The alert program: shows one system message box and ends with status 1. The link monitor
// turns its process into this program when it meets a fatal error (see fatal_end.h).
// Arguments: icon word ("error" or "exclamation"), caption, text.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/display_check.h"
#include "app/system_message.h"
#include "monitor/fatal_end.h"

int main(int argc, char** argv) {
    if (argc != 4)
        return 1;
    // The text goes to the error stream first: without a display the box cannot come, and Qt
    // would abort the process on its way there.
    std::fprintf(stderr, "%s: %s\n", argv[2], argv[3]);
    std::fflush(stderr);
    if (auto problem = DisplayProblem()) {
        std::fprintf(stderr, "tarnvex-mini-alert: %s\n", problem->c_str());
        return 1;
    }
    // Read before the application object sees the arguments: it would take some for itself.
    SystemMessage message;
    message.icon = std::strcmp(argv[1], kAlertIconError) == 0 ? SystemMessageIcon::Error
                                                              : SystemMessageIcon::Exclamation;
    message.caption = QString::fromLocal8Bit(argv[2]);
    message.text = QString::fromLocal8Bit(argv[3]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    ShowSystemMessage(message);
    return 1;
}
