/*
 * Drives the wizard's start-up in two ways: in-process through CSetupApp::StartUp, with system
 * boxes collected in a vector, and as a child process that is given no usable display. The fixture
 * gives each in-process test a fresh runtime directory and its own box sink before CSetupApp is
 * built, and takes the sink and the monitor seams back afterwards. The child process cases judge
 * only the exit code and stderr.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "app/setup_app.h"
#include "monitor/monitor_seams.h"
#include "pages/system_box.h"

namespace {

class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A runtime directory must be open to its owner alone, as the XDG specification demands.
        chmod(runtime.path().toLocal8Bit().constData(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
        SetSystemMessageSink([this](const SystemBox& m) { boxes.push_back(m); });
    }
    void TearDown() override {
        // The sink's lambda captured this fixture, so it has to go before the fixture is
        // destroyed.
        SetSystemMessageSink({});
        ResetMonitorSeams();
    }

    QTemporaryDir runtime;
    std::vector<SystemBox> boxes;
};

}  // namespace

TEST_F(StartUpTest, FirstStartRunsWithoutAMessage) {
    CSetupApp app;
    EXPECT_TRUE(app.StartUp());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(app.m_guard.HoldsHandle());
}

TEST_F(StartUpTest, StartWhileAnotherCopyRunsShowsTheFrameworkBoxAndStops) {
    // Stays in scope to the end of the test, so StartUp finds the name taken although both guards
    // live in one process.
    CInstanceGuard running;
    ASSERT_EQ(running.Acquire(kInstanceName), 1);

    CSetupApp app;
    EXPECT_FALSE(app.StartUp());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The other Tarnvex_mini tool is running now!");
    EXPECT_EQ(boxes[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(boxes[0].icon, SystemMessageIcon::Exclamation);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(app.m_guard.HoldsHandle());
}

// A user outside the ping groups: the monitor's fatal box comes at start-up, before the
// agreement page could open the command channel, with the way out on stderr.
TEST_F(StartUpTest, WithoutAnIcmpSocketTheMonitorsFatalBoxComesFirst) {
    // No socket and error 13, which is EACCES on Linux; the box text below must carry the same
    // number.
    MonitorSeam().openSocket = [](uint16_t) { return IcmpSocketResult{nullptr, 13}; };
    ::testing::internal::CaptureStderr();
    CSetupApp app;
    EXPECT_FALSE(app.StartUp());
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "socket error: 13");
    EXPECT_EQ(boxes[0].icon, SystemMessageIcon::Error);
    EXPECT_EQ(app.ExitStatus(), 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("net.ipv4.ping_group_range"), std::string::npos) << err;
    EXPECT_NE(err.find("sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\""),
              std::string::npos)
        << err;
    // A menu start has no source tree: the line leads to the installed manual page.
    EXPECT_NE(err.find("see man tarnvex-mini, ICMP PERMISSION"), std::string::npos) << err;
}

TEST(ProgramStart, WithoutADisplayItSaysSoAndFails) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // The tests themselves run on the offscreen platform, and a child inheriting that choice would
    // not need a display.
    env.remove("QT_QPA_PLATFORM");
    QProcess wizard;
    wizard.setProcessEnvironment(env);
    wizard.start(WIZARD_PATH, {});
    ASSERT_TRUE(wizard.waitForFinished(10000));
    EXPECT_NE(wizard.exitCode(), 0);
    QString err = QString::fromUtf8(wizard.readAllStandardError());
    EXPECT_TRUE(err.startsWith("tarnvex-mini: no display")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1);

    env.insert("DISPLAY", ":987");  // nobody serves that one
    wizard.setProcessEnvironment(env);
    wizard.start(WIZARD_PATH, {});
    ASSERT_TRUE(wizard.waitForFinished(10000));
    EXPECT_NE(wizard.exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(wizard.readAllStandardError()).contains("cannot open display :987"));
}
