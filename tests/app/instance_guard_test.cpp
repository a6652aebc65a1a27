#include "base/instance_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/marker_dir.h"
#include "named_rows.h"
#include "needs_root.h"

namespace {

// Every case gets its own private runtime directory, so it neither meets a real wizard nor
// another test.
class GuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        // No runtime directory by user id unless a case makes one.
        SetUserRuntimeRoot(runRoot.path().toStdString());
        chmod(runtime.path().toLocal8Bit().constData(), 0700);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("GUARD_PROBE_RUNTIME_ROOT", runRoot.path());
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override { SetUserRuntimeRoot(""); }

    std::unique_ptr<QProcess> Start() { return Start(env); }
    std::unique_ptr<QProcess> Start(const QProcessEnvironment& environment) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment);
        p->start(GUARD_PROBE_PATH, {});
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    static QString ReadLine(QProcess& p) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(10000))
                break;
        return QString::fromUtf8(p.readLine()).trimmed();
    }

    QTemporaryDir runtime;
    QTemporaryDir runRoot;  // stands for /run/user
    QProcessEnvironment env;
};

const QString kRefusal = "@box=guard_probe|The other Tarnvex_mini tool is running now!";

}  // namespace

TEST_F(GuardTest, SecondAcquireInTheSameProcessFindsTheNameAndForgetsTheHandle) {
    CInstanceGuard guard;
    EXPECT_EQ(guard.Acquire("Tarnvex_mini"), 1);
    EXPECT_TRUE(guard.HoldsHandle());
    EXPECT_EQ(guard.Acquire("Tarnvex_mini"), 0);
    EXPECT_FALSE(guard.HoldsHandle());
    EXPECT_EQ(guard.Name(), "Tarnvex_mini");

    // The marker still stands after the guard forgot it: it lasts until the process ends.
    CInstanceGuard other;
    EXPECT_EQ(other.Acquire("Tarnvex_mini"), 0);
}

TEST_F(GuardTest, SecondStartIsRefusedAndAStartAfterAKillRuns) {
    auto first = Start();
    ASSERT_EQ(ReadLine(*first), "@running");

    auto second = Start();
    EXPECT_EQ(ReadLine(*second), kRefusal);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 3);

    kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));

    auto third = Start();
    EXPECT_EQ(ReadLine(*third), "@running");
    third->closeWriteChannel();
    EXPECT_TRUE(third->waitForFinished(10000));
}

TEST_F(GuardTest, ManyStartsAtOnceLetExactlyOneThrough) {
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 12; ++i)
        starts.push_back(Start());
    int running = 0, refused = 0;
    for (auto& p : starts) {
        QString line = ReadLine(*p);
        running += line == "@running";
        refused += line == kRefusal;
    }
    EXPECT_EQ(running, 1);
    EXPECT_EQ(refused, 11);
    for (auto& p : starts) {
        p->closeWriteChannel();
        p->waitForFinished(10000);
    }
}

TEST_F(GuardTest, MarkerDirectoryMustBeTheUsersOwnPrivateOne) {
    QTemporaryDir open;
    chmod(open.path().toLocal8Bit().constData(), 0755);
    QTemporaryDir cache;
    setenv("XDG_RUNTIME_DIR", open.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", cache.path().toLocal8Bit().constData(), 1);

    std::optional<std::string> dir = PrivateMarkerDir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, cache.path().toStdString() + "/tarnvex-mini");
    EXPECT_TRUE(IsPrivateDir(*dir));

    // A planted link in place of the directory is refused rather than followed.
    QTemporaryDir cache2;
    std::string link = cache2.path().toStdString() + "/tarnvex-mini";
    ASSERT_EQ(symlink(open.path().toLocal8Bit().constData(), link.c_str()), 0);
    setenv("XDG_CACHE_HOME", cache2.path().toLocal8Bit().constData(), 1);
    EXPECT_FALSE(PrivateMarkerDir());

    // With no marker at all the wizard still runs, as the only copy.
    CInstanceGuard guard;
    EXPECT_EQ(guard.Acquire("Tarnvex_mini"), 1);
    EXPECT_FALSE(guard.HoldsHandle());
    unsetenv("XDG_CACHE_HOME");
}

// The login's runtime directory is found by the user id when the environment does not name
// it (su, sudo, cron): a start with XDG_RUNTIME_DIR and one without meet the same marker,
// whichever comes first.
TEST_F(GuardTest, StartsWithAndWithoutXdgRuntimeDirMeetTheSameMarker) {
    const QString own = runRoot.path() + "/" + QString::number(getuid());
    ASSERT_EQ(mkdir(own.toLocal8Bit().constData(), 0700), 0);
    QTemporaryDir cache;  // where a start that missed the runtime directory would go
    QProcessEnvironment with = env, without = env;
    with.insert("XDG_RUNTIME_DIR", own);
    without.remove("XDG_RUNTIME_DIR");
    without.insert("XDG_CACHE_HOME", cache.path());
    for (bool withFirst : {true, false}) {
        SCOPED_TRACE(withFirst ? "with, then without" : "without, then with");
        auto first = Start(withFirst ? with : without);
        ASSERT_EQ(ReadLine(*first), "@running");
        auto second = Start(withFirst ? without : with);
        EXPECT_EQ(ReadLine(*second), kRefusal);
        EXPECT_TRUE(second->waitForFinished(10000));
        first->closeWriteChannel();
        EXPECT_TRUE(first->waitForFinished(10000));
    }
}

// With no runtime directory the marker goes below the home only when the home is the running
// user's own; a run as root with another user's HOME (sudo -E) creates nothing there, says on
// stderr that no marker could be made, and runs.
struct HomeCase {
    const char* name;
    bool ownHome;
};
using named_rows::PrintTo;

class GuardHome : public GuardTest, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(GuardHome, MarkerGoesBelowTheOwnHomeOnly) {
    QTemporaryDir home;
    const QByteArray homePath = home.path().toLocal8Bit();
    if (!GetParam().ownHome) {
        NEEDS_ROOT("giving the home to another user");
        if (chown(homePath.constData(), 65534, 65534) != 0)
            GTEST_SKIP() << "the home cannot be given to another user here";
        chmod(homePath.constData(), 0755);
    }
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", homePath.constData(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_CACHE_HOME");

    ::testing::internal::CaptureStderr();
    CInstanceGuard guard;
    EXPECT_EQ(guard.Acquire("Tarnvex_mini"), 1);
    const bool held = guard.HoldsHandle();
    guard.Acquire("Tarnvex_mini");  // the wizard's second acquisition says nothing more
    const std::string err = ::testing::internal::GetCapturedStderr();
    setenv("HOME", savedHome.c_str(), 1);

    const QStringList made =
        QDir(home.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (GetParam().ownHome) {
        EXPECT_TRUE(held);
        EXPECT_TRUE(IsPrivateDir(home.path().toStdString() + "/.cache/tarnvex-mini"));
        EXPECT_EQ(err, "");
    } else {
        EXPECT_FALSE(held);
        EXPECT_TRUE(made.isEmpty()) << made.join(' ').toStdString();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("no single-instance marker could be made"), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Homes, GuardHome,
                         ::testing::Values(HomeCase{"OwnHome", true},
                                           HomeCase{"AnotherUsersHome", false}),
                         RowName);
