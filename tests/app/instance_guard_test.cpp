#include "app/instance_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/marker_dir.h"

namespace {

// Every case gets its own private runtime directory, so it neither meets a real wizard nor
// another test.
class GuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        chmod(runtime.path().toLocal8Bit().constData(), 0700);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    }

    std::unique_ptr<QProcess> Start() {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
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
    QProcessEnvironment env;
};

const QString kRefusal = "box|guard_probe|The other Tarnvex_mini tool is running now!";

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
    ASSERT_EQ(ReadLine(*first), "running");

    auto second = Start();
    EXPECT_EQ(ReadLine(*second), kRefusal);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 3);

    kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));

    auto third = Start();
    EXPECT_EQ(ReadLine(*third), "running");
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
        running += line == "running";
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
