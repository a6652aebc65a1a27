// A private X server (Xvfb) for one test, found through -displayfd rather than a guessed
// display number, with a connection to it.
#pragma once

#include <xcb/xcb.h>

#include <QProcess>
#include <string>

class PrivateXServer {
  public:
    ~PrivateXServer();

    // False, with the reason in `why`, when no server could be started.
    bool Start(std::string* why);

    std::string display;  // ":N"
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

  private:
    QProcess m_server;
};
