// Starts the wizard's start-up checks the way the program does, but reports each system
// message as a report instead of showing it. Reports "running" and waits for stdin to close
// when the start-up let it through. GUARD_PROBE_RUNTIME_ROOT, when set, stands for /run/user.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/qt_environment.h"
#include "app/setup_app.h"
#include "base/marker_dir.h"
#include "pages/system_box.h"
#include "probe_report.h"

int main(int argc, char** argv) {
    if (const char* root = std::getenv("GUARD_PROBE_RUNTIME_ROOT"))
        SetUserRuntimeRoot(root);
    PrepareQtEnvironment();
    QApplication qtApp(argc, argv);
    SetSystemMessageSink([](const SystemMessage& m) {
        ProbeReport("box", m.caption.toStdString() + '|' + m.text.toStdString());
    });
    CSetupApp app;
    if (!app.StartUp())
        return 3;
    ProbeReportLine("running");
    while (std::getchar() != EOF) {
    }
    return 0;
}
