/*
 * Starts Xvfb, connects to it over xcb and, if asked, runs a window manager on it. Start comes
 * first: it sets `display`, `c` and `root`, which StartWindowManager and HasWindowManager use.
 * Both programs are children held in QProcess members, and the destructor ends them in reverse
 * order, with the connection closed in between.
 */
#include "private_x_server.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>

PrivateXServer::~PrivateXServer() {
    // The window manager goes first, while its display still exists and before m_home, its home
    // folder, is removed with the members.
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.kill();
        m_windowManager.waitForFinished(5000);
    }
    if (c)
        xcb_disconnect(c);
    // Asked to end, Xvfb removes its socket from /tmp/.X11-unix; killed, it leaves it there.
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool PrivateXServer::Start(std::string* why) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) {
        *why = "Xvfb is not installed";
        return false;
    }
    // Xvfb picks a free display itself and writes the number to descriptor 1, its stdout, which
    // QProcess captures.
    m_server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    if (!m_server.waitForStarted(5000)) {
        *why = "Xvfb did not start";
        return false;
    }
    // Output may arrive in pieces, so this waits for a whole line, up to 10 s for each piece.
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(10000)) {
            *why = "Xvfb gave no display number";
            return false;
        }
    }
    // The line "99\n" becomes ":99".
    display = ":" + QString::fromUtf8(m_server.readLine()).trimmed().toStdString();
    c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even on failure, so `c` is kept and the destructor disconnects
    // it in either case.
    if (xcb_connection_has_error(c)) {
        *why = "cannot connect to " + display;
        return false;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    return true;
}

bool PrivateXServer::HasWindowManager() {
    // An EWMH window manager names its check window on the root.
    const char* name = "_NET_SUPPORTING_WM_CHECK";
    // xcb replies are allocated with malloc and belong to the caller, hence std::free as the
    // deleter.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
        &std::free);
    if (!atom)
        return false;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    // One window id is 4 bytes. A root without the property still yields a reply, but of length 0.
    return property && xcb_get_property_value_length(property.get()) == 4;
}

// Needs a successful Start. A running process is not yet a managing one, so after the launch it
// polls the root window for up to 10 s.
bool PrivateXServer::StartWindowManager(const QString& program, const QStringList& arguments,
                                        std::string* why) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *why = program.toStdString() + " is not installed";
        return false;
    }
    // A home of its own, so that no configuration of the user's is read.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display));
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.path());
    m_windowManager.setProcessEnvironment(env);
    // The program's errors show up in the test's own stderr.
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(path, arguments);
    if (!m_windowManager.waitForStarted(5000)) {
        *why = program.toStdString() + " did not start";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (!HasWindowManager()) {
        if (clock.elapsed() > 10000 || m_windowManager.state() == QProcess::NotRunning) {
            *why = program.toStdString() + " did not take over the display";
            return false;
        }
        QThread::msleep(10);  // a poll of the root window
    }
    return true;
}
