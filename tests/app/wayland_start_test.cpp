// The installed way to start the wizard, in a session that has only a Wayland compositor:
// the display check lets it through, Qt shows the agreement page there, and a second start is
// refused with its box while the first goes on. The windows are seen in the client's own
// protocol log (WAYLAND_DEBUG), the one record a headless compositor offers. And the whole
// wizard, started the same way, goes through to the end under a compositor without a seat.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <memory>

#include "iad_dialogues.h"
#include "private_wayland_server.h"
#include "probe_report.h"
#include "tools/fake_iad/fake_iad.h"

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

// A compositor with a text input protocol and no seat (weston's desktop shell on the
// headless backend): Qt's Wayland input context would look up the missing seat's device as
// soon as the PPPoE page's field draws its cursor. The wizard goes through every page to the
// end, and the IAD receives exactly the PPPoE setup.
TEST(WaylandWithoutASeat, TheWizardGoesThroughThePppoePage) {
    PrivateWaylandServer server;
    std::string why;
    switch (server.Start(&why, PrivateWaylandServer::Shell::Desktop)) {
        case PrivateWaylandServer::Outcome::Unavailable:
            GTEST_SKIP() << why;
        case PrivateWaylandServer::Outcome::Failed:
            FAIL() << why;
        case PrivateWaylandServer::Outcome::Started:
            break;
    }
    std::string error;
    auto scenario =
        fakeiad::ParseScenario(kLoginDialogue + kConfigModeDialogue + kResyncDialogue + R"(
        expect "pppoe username user@isp password secret\r\n"
        send "pppoe username user@isp password secret\r\nIAD(config)#"
        expect "ipaddress pppoe\r\n"
        send "ipaddress pppoe\r\n[Y|N]:")" +
                                   kYesTakenDialogue + kLeaveDialogue,
                               &error);
    ASSERT_TRUE(scenario) << error;
    fakeiad::FakeIad iad(*scenario);
    ASSERT_TRUE(iad.Start(&error)) << error;

    QProcess probe;
    probe.setProcessEnvironment(server.SessionEnvironment());
    probe.start(SESSION_WIZARD_PROBE_PATH, {QString::number(iad.Port()), "pppoe"});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const std::string out = probe.readAllStandardOutput().toStdString();
    const std::string err = probe.readAllStandardError().toStdString();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit)
        << err.substr(err.size() > 3000 ? err.size() - 3000 : 0);
    const ProbeOutput reports = ParseProbeOutput(out);
    EXPECT_EQ(reports.Values("page"),
              (std::vector<std::string>{"CAgreementDlg", "CModeDlg", "CPppoeDlg", "CApplyDlg"}))
        << out;
    EXPECT_EQ(reports.Values("message"), std::vector<std::string>{"Toramo|寬頻電話連接器設定完成"})
        << out;
    EXPECT_EQ(reports.Values("status"), std::vector<std::string>{"0"}) << out;
    ASSERT_TRUE(iad.WaitDone(std::chrono::seconds(10)));
    EXPECT_EQ(iad.Received(0), kLoginBytes + kConfigModeBytes +
                                   "\r\n\r\npppoe username user@isp password secret\r\n"
                                   "\r\nipaddress pppoe\r\ny\r\n" +
                                   kLeavingBytes);
}
