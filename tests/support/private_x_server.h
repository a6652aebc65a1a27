// A private X server (Xvfb) for one test, found through -displayfd rather than a guessed
// display number, with a connection to it.
#pragma once

#include <xcb/xcb.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

class PrivateXServer {
  public:
    ~PrivateXServer();

    // False, with the reason in `why`, when no server could be started.
    bool Start(std::string* why);

    // Starts `program` (a window manager such as openbox) on the server and returns once it
    // has announced itself on the root window; false, with the reason in `why`, otherwise.
    bool StartWindowManager(const QString& program, const QStringList& arguments, std::string* why);

    qint64 ServerPid() const { return m_server.processId(); }

    std::string display;  // ":N"
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

  private:
    bool HasWindowManager();

    QProcess m_server;
    QProcess m_windowManager;
    QTemporaryDir m_home;
};
