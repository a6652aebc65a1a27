#include "app/qt_environment.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "named_rows.h"
#include "private_x_server.h"
#include "tests/app/wizard_on_x.h"

namespace {

struct BusCase {
    const char* name;
    std::optional<std::string> current;
    bool runtimeBus;
    std::optional<std::string> result;
};
using named_rows::PrintTo;

class SessionBus : public ::testing::TestWithParam<BusCase> {};

TEST_P(SessionBus, NeverLeftToAutolaunch) {
    const BusCase& c = GetParam();
    EXPECT_EQ(SessionBusAddressFor(c.current, "/run/user/1000", c.runtimeBus), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionBus,
    ::testing::Values(BusCase{"SetStays", "unix:path=/tmp/bus", false, std::nullopt},
                      BusCase{"SetStaysBesideTheLoginsBus", "unix:abstract=x", true, std::nullopt},
                      BusCase{"UnsetTakesTheLoginsBus", std::nullopt, true,
                              "unix:path=/run/user/1000/bus"},
                      BusCase{"UnsetWithoutABusIsDisabled", std::nullopt, false, "disabled:"},
                      BusCase{"EmptyIsUnset", "", false, "disabled:"},
                      BusCase{"AutolaunchIsRefused", "autolaunch:", false, "disabled:"},
                      BusCase{"AutolaunchGivesWayToTheLoginsBus", "autolaunch:scope=*user", true,
                              "unix:path=/run/user/1000/bus"}),
    RowName);

// The processes whose parent is this one, but for `except`.
std::vector<std::string> ChildrenBut(qint64 except) {
    std::vector<std::string> found;
    for (const QString& entry : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // pid (comm) state ppid ...
        const qsizetype close = line.lastIndexOf(')');
        const QStringList rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == getpid() && entry.toLongLong() != except)
            found.push_back(line.left(close + 1).toStdString());
    }
    return found;
}

// A start from a session without a bus (a bare X server, cron, a container): Qt asks for the
// session bus, and libdbus would launch one with dbus-launch. Its dbus-daemon leaves the
// wizard's process group and would outlive the wizard; the test collects every orphaned
// descendant (it is their subreaper) and finds none once the wizard has been killed.
TEST(CleanStart, NoSessionBusIsLaunchedThatOutlivesTheWizard) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    PrivateXServer x;
    std::string why;
    ASSERT_TRUE(x.Start(&why)) << why;
    QTemporaryDir runtime, config;
    chmod(runtime.path().toLocal8Bit().constData(), 0700);

    QProcessEnvironment env = WizardOnXEnvironment(x.display, runtime.path(), config.path());
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"})
        env.remove(name);
    QProcess wizard;
    wizard.setProcessEnvironment(env);
    wizard.start(WIZARD_PATH, {});
    ASSERT_TRUE(wizard.waitForStarted(5000));

    ASSERT_TRUE(FirstPageShown(x.display, wizard)) << wizard.readAllStandardError().toStdString();
    const qint64 server = x.ServerPid();

    kill(static_cast<pid_t>(wizard.processId()), SIGKILL);
    ASSERT_TRUE(wizard.waitForFinished(10000));
    const std::vector<std::string> left = ChildrenBut(server);
    for (const std::string& p : left) {
        ADD_FAILURE() << "left behind: " << p;
        kill(std::stoi(p), SIGKILL);
    }
    EXPECT_TRUE(wizard.readAllStandardError().isEmpty());
}

}  // namespace
