// The installed way to start the wizard, in a session that has only a Wayland compositor:
// the display check lets it through, Qt shows the agreement page there, and a second start is
// refused with its box while the first goes on. The windows are seen in the client's own
// protocol log (WAYLAND_DEBUG), the one record a headless compositor offers.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <memory>

#include "private_wayland_server.h"

namespace {

class WaylandStart : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        switch (server.Start(&why)) {
            case PrivateWaylandServer::Outcome::Unavailable:
                GTEST_SKIP() << why;
            case PrivateWaylandServer::Outcome::Failed:
                FAIL() << why;
            case PrivateWaylandServer::Outcome::Started:
                break;
        }
        ASSERT_TRUE(config.isValid());
    }
    void TearDown() override {
        for (auto& p : wizards) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess& StartWizard() {
        QProcessEnvironment env = server.SessionEnvironment();
        env.insert("WAYLAND_DEBUG", "client");
        env.insert("XDG_CONFIG_HOME", config.path());  // no login settings of the user's
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(WIZARD_PATH, {});
        EXPECT_TRUE(p->waitForStarted(5000));
        wizards.push_back(std::move(p));
        return *wizards.back();
    }

    // Reads the wizard's stderr until a top-level window titled `title` has been given its
    // first picture (a buffer attached after the title was set); false once the wizard has
    // ended or 30 s have gone by. Everything read is kept in `log`.
    static bool ShowsWindow(QProcess& p, const QString& title, QString& log) {
        const QString titled = "set_title(\"" + title + "\")";
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            log += QString::fromUtf8(p.readAllStandardError());
            const qsizetype at = log.indexOf(titled);
            if (at >= 0 &&
                log.indexOf(QRegularExpression("wl_surface@\\d+\\.attach\\(wl_buffer@"), at) >= 0)
                return true;
            if (p.state() == QProcess::NotRunning) {
                log += QString::fromUtf8(p.readAllStandardError());
                return false;
            }
            p.waitForReadyRead(100);
        }
        return false;
    }

    PrivateWaylandServer server;
    QTemporaryDir config;
    std::vector<std::unique_ptr<QProcess>> wizards;
};

}  // namespace

TEST_F(WaylandStart, AgreementPageOpensAndASecondStartIsRefused) {
    QProcess& first = StartWizard();
    QString firstLog;
    ASSERT_TRUE(ShowsWindow(first, "Toramo", firstLog)) << firstLog.right(4000).toStdString();
    EXPECT_FALSE(firstLog.contains("xcb")) << "Qt tried X11 in a session without one";

    // The refusal is the framework's box, captioned with the program's name; the second
    // copy opens no page of its own, and under Wayland no window of the first is looked for.
    QProcess& second = StartWizard();
    QString secondLog;
    ASSERT_TRUE(ShowsWindow(second, "tarnvex-mini", secondLog))
        << secondLog.right(4000).toStdString();
    EXPECT_FALSE(secondLog.contains("set_title(\"Toramo\")"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // The box waits for a click that a headless compositor cannot give; the first copy
    // outlives the second however that one ends.
    kill(static_cast<pid_t>(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(first.state(), QProcess::Running);
}
