#include <QApplication>
#include <iostream>

#include "app/display_check.h"
#include "app/login_settings.h"
#include "app/platform_init.h"
#include "app/setup_app.h"

int main(int argc, char** argv) {
    IgnoreBrokenPipes();
    if (auto problem = DisplayProblem()) {
        std::cerr << "tarnvex-mini: " << *problem << '\n';
        return 2;
    }
    QApplication qtApp(argc, argv);
    LoadLoginSettings();
    CSetupApp app;
    app.InitInstance();
    return app.ExitStatus();
}
