#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "app/setup_app.h"
#include "app/system_message.h"

namespace {

class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chmod(runtime.path().toLocal8Bit().constData(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
        SetSystemMessageSink([this](const SystemMessage& m) { boxes.push_back(m); });
    }
    void TearDown() override { SetSystemMessageSink({}); }

    QTemporaryDir runtime;
    std::vector<SystemMessage> boxes;
};

}  // namespace

TEST_F(StartUpTest, FirstStartRunsWithoutAMessage) {
    CSetupApp app;
    EXPECT_TRUE(app.StartUp());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(app.m_guard.HoldsHandle());
}

TEST_F(StartUpTest, StartWhileAnotherCopyRunsShowsTheFrameworkBoxAndStops) {
    CInstanceGuard running;
    ASSERT_EQ(running.Acquire(CSetupApp::kGuardName), 1);

    CSetupApp app;
    EXPECT_FALSE(app.StartUp());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The other Tarnvex_mini tool is running now!");
    EXPECT_EQ(boxes[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(boxes[0].icon, SystemMessageIcon::Exclamation);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(app.m_guard.HoldsHandle());
}

TEST(ProgramStart, WithoutADisplayItSaysSoAndFails) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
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
