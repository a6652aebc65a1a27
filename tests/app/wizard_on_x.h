// The installed wizard started on a private X server, as a test sees it from outside: the
// environment it gets there, and the wait for its first page.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <string>

// An X11 session on `display` and nothing of the caller's: no Wayland compositor, a runtime
// and a config directory of the test's own.
inline QProcessEnvironment WizardOnXEnvironment(const std::string& display,
                                                const QString& runtimeDir,
                                                const QString& configDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromStdString(display));
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("XDG_CONFIG_HOME", configDir);
    return env;
}

// True once a window titled "Toramo" (the agreement page) is visible on `display`; false when
// `wizard` ends first or 30 s go by.
inline bool FirstPageShown(const std::string& display, const QProcess& wizard) {
    QProcessEnvironment search;
    search.insert("DISPLAY", QString::fromStdString(display));
    search.insert("PATH", "/usr/bin:/bin");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && wizard.state() == QProcess::Running) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(search);
        xdotool.start("xdotool", {"search", "--onlyvisible", "--name", "^Toramo$"});
        xdotool.waitForFinished(10000);
        if (xdotool.exitCode() == 0)
            return true;
        QThread::msleep(50);  // a poll of the window tree
    }
    return false;
}
