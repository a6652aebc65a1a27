// A private headless Wayland compositor (weston's headless backend) for one test, in a
// runtime directory of its own, which also holds the single-instance marker of the programs
// the test starts there.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

class PrivateWaylandServer {
  public:
    ~PrivateWaylandServer();

    enum class Outcome { Started, Unavailable, Failed };
    // The kiosk shell shows every window at once and offers no input method; the desktop
    // shell offers a text input protocol too (and its own panel and keyboard clients), as
    // desktop sessions do. Neither offers a seat on the headless backend.
    enum class Shell { Kiosk, Desktop };
    // Unavailable when weston or its headless backend is not installed; Failed, with the
    // reason in `why`, when it is and did not come up.
    Outcome Start(std::string* why, Shell shell = Shell::Kiosk);

    // The environment of a Wayland-only session: WAYLAND_DISPLAY and XDG_RUNTIME_DIR set, no
    // DISPLAY, no platform chosen for Qt, no session bus.
    QProcessEnvironment SessionEnvironment() const;

    QString runtimeDir() const { return m_runtime.path(); }

  private:
    QTemporaryDir m_runtime;
    QProcess m_server;
    QString m_socketName = "tarnvex-test-wayland";
};
