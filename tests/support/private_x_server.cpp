#include "private_x_server.h"

#include <QStandardPaths>

PrivateXServer::~PrivateXServer() {
    if (c)
        xcb_disconnect(c);
    m_server.kill();
    m_server.waitForFinished(5000);
}

bool PrivateXServer::Start(std::string* why) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) {
        *why = "Xvfb is not installed";
        return false;
    }
    m_server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    if (!m_server.waitForStarted(5000)) {
        *why = "Xvfb did not start";
        return false;
    }
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(10000)) {
            *why = "Xvfb gave no display number";
            return false;
        }
    }
    display = ":" + QString::fromUtf8(m_server.readLine()).trimmed().toStdString();
    c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        *why = "cannot connect to " + display;
        return false;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    return true;
}
