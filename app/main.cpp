/*
 * Runs the start-up steps that must come before the Qt application object, then the wizard, and
 * returns the status the wizard leaves.
 */
#include <QApplication>
#include <iostream>

#include "app/dialogue_record.h"
#include "app/display_check.h"
#include "app/qt_environment.h"
#include "app/setup_app.h"
#include "base/command_line.h"
#include "base/platform_init.h"

int main(int argc, char** argv) {
    if (!PrepareProcess())
        return 1;
    const CommandLineOutcome command = ParseWizardCommandLine(ArgumentsOf(argc, argv));
    if (command.action != CommandLineOutcome::Action::Run) {
        (command.action == CommandLineOutcome::Action::Print ? std::cout : std::cerr)
            << command.text << std::flush;
        return command.status;
    }
    DisplayCheck display;
    if (auto problem = display.Problem()) {
        std::cerr << "tarnvex-mini: " << *problem << '\n';
        return 2;
    }
    PrepareQtEnvironment();
    // Qt sees the program's name only: it would take options such as -platform for itself.
    int qtArgc = 1;
    // QApplication keeps a reference to qtArgc, so the variable must outlive it.
    QApplication qtApp(qtArgc, argv);
    display.Release();
    // Built before app and destroyed after it, so that its message hooks are in place throughout
    // InitInstance.
    WizardDialogueRecord record;
    CSetupApp app;
    app.InitInstance();
    return app.ExitStatus();
}
