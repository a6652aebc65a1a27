/*
 * Brings up weston with its headless backend on a named socket in a private runtime directory, and
 * builds the environment that points client programs at it. Start first checks for what it needs,
 * then launches the process and polls until the socket exists. SessionEnvironment names the same
 * directory and socket, so clients belong after a Started outcome.
 */
#include "private_wayland_server.h"

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {

// Debian's weston keeps its backends in /usr/lib/<multiarch>/libweston-<version>/.
bool HasHeadlessBackend() {
    // Looks in /usr/lib itself and one level down, so that both /usr/lib/libweston-10 and
    // /usr/lib/x86_64-linux-gnu/libweston-10 are found.
    QStringList dirs{"/usr/lib"};
    for (const QString& arch : QDir("/usr/lib").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        dirs << "/usr/lib/" + arch;
    for (const QString& dir : dirs)
        for (const QString& sub : QDir(dir).entryList({"libweston-*"}, QDir::Dirs))
            if (QFileInfo::exists(dir + "/" + sub + "/headless-backend.so"))
                return true;
    return false;
}

bool IsSocket(const QString& path) {
    struct stat st {};
    return stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

PrivateWaylandServer::~PrivateWaylandServer() {
    // The process is ended here, before the members go: m_runtime is declared first and so
    // destroyed last, and its directory outlasts the server using it.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

PrivateWaylandServer::Outcome PrivateWaylandServer::Start(std::string* why, Shell shell) {
    const QString weston = QStandardPaths::findExecutable("weston");
    if (weston.isEmpty()) {
        *why = "weston is not installed";
        return Outcome::Unavailable;
    }
    if (!HasHeadlessBackend()) {
        *why = "weston has no headless backend here";
        return Outcome::Unavailable;
    }
    if (!m_runtime.isValid()) {
        *why = "no temporary directory";
        return Outcome::Failed;
    }
    // A runtime directory must be open to its owner only, as the XDG rules ask.
    chmod(m_runtime.path().toLocal8Bit().constData(), 0700);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(weston,
                   {"--backend=headless-backend.so", "--socket=" + m_socketName,
                    shell == Shell::Kiosk ? "--shell=kiosk-shell.so" : "--shell=desktop-shell.so",
                    "--no-config", "--idle-time=0"});
    if (!m_server.waitForStarted(5000)) {
        *why = "weston did not start";
        return Outcome::Failed;
    }
    const QString socket = m_runtime.path() + "/" + m_socketName;
    QElapsedTimer clock;
    clock.start();
    // waitForStarted only says that the process runs; clients can connect once the socket is
    // there, for which the loop allows 20 seconds.
    while (!IsSocket(socket)) {
        if (m_server.state() == QProcess::NotRunning || clock.elapsed() > 20000) {
            *why = "weston did not open " + socket.toStdString() + ": " +
                   m_server.readAll().toStdString();
            return Outcome::Failed;
        }
        QThread::msleep(10);  // a poll of the runtime directory
    }
    return Outcome::Started;
}

QProcessEnvironment PrivateWaylandServer::SessionEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The shared test entry sets QT_QPA_PLATFORM to offscreen unless it is already set; inherited,
    // it would keep a Qt client from coming up on this compositor.
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"})
        env.remove(name);
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("WAYLAND_DISPLAY", m_socketName);
    return env;
}
