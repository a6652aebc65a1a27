#include "pages/apply_dlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "channel/command_channel.h"
#include "controls/skin_button.h"
#include "tests/pages/page_channel_fixture.h"

namespace {

class ApplyPageTest : public PageChannelTest {
  protected:
    void SetUp() override {
        PageChannelTest::SetUp();
        // Counts starts in place of running a monitor, so a test can tell that success starts one
        // and that closing the page starts none.
        ChannelSeam().startMonitor = [this] { ++monitorStarts; };
        SetMessageSink([this](const ShownMessage& m) {
            messages.push_back(m);
            // Sampled inside the sink because the page is gone by the time RunPage returns. The
            // null test comes first since a message can arrive while no page is set.
            pageVisibleAtMessage.push_back(page && page->isVisible());
            cursorAtMessage.push_back(QGuiApplication::overrideCursor() != nullptr);
        });
        // Record the cursor while the commands wait for the IAD.
        auto sleep = ChannelSeam().sleep;
        // The previous sleep is captured by value and still called, so the wrapper adds a count
        // without changing how waits behave.
        ChannelSeam().sleep = [this, sleep](int ms) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor)
                ++waitsUnderWaitCursor;
            sleep(ms);
        };
    }

    // Opens the channel on the scenario, then runs the page and presses its button.
    int RunPage(const std::string& mode, const std::string& applyScenario, bool iadCloses = false) {
        Play(kLoginDialogue + kConfigModeDialogue + applyScenario);
        EXPECT_EQ(OpenCommandChannel({g_loginUser, g_loginPassword}).result,
                  ChannelOpenResult::Opened);
        if (iadCloses) {
            EXPECT_TRUE(WaitForIadClose());
        }
        g_connMode = mode;
        CApplyDlg dlg;
        page = &dlg;
        QTimer::singleShot(0, &dlg, [&dlg] { QTest::mouseClick(dlg.m_btnOk, Qt::LeftButton); });
        dlg.DoModal();
        page = nullptr;
        return dlg.m_nResult;
    }

    CApplyDlg* page = nullptr;
    std::vector<bool> pageVisibleAtMessage;
    std::vector<bool> cursorAtMessage;
    int waitsUnderWaitCursor = 0;
    int monitorStarts = 0;
};

const char kDhcpApply[] = R"(
    expect "\r\n"
    send "\r\nIAD(config)#"
    expect "ipaddress dhcp\r\n"
    send "ipaddress dhcp\r\n[Y|N]:"
    expect "y\r\n"
    send "y\r\nNetwork status changed,please wait...system will be resarted"
)";

}  // namespace

TEST_F(ApplyPageTest, SuccessHidesThePageThenReportsUnderTheNormalCaption) {
    EXPECT_EQ(RunPage("dhcp", kDhcpApply), 0);
    EXPECT_EQ(monitorStarts, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "寬頻電話連接器設定完成");
    EXPECT_EQ(messages[0].button, "確定");
    EXPECT_EQ(messages[0].caption, "Toramo");
    EXPECT_FALSE(pageVisibleAtMessage[0]);
    EXPECT_EQ(g_errorCaption, 0);
    EXPECT_GT(waitsUnderWaitCursor, 0);
    // Comparing the whole vector checks two things: one message was shown, and the wait cursor was
    // already gone by then.
    EXPECT_EQ(cursorAtMessage, std::vector<bool>{false});
}

TEST_F(ApplyPageTest, FailureReportsOverTheVisiblePageUnderTheErrorCaption) {
    // The prompt comes back where the success script has "[Y|N]:", so the page gets no question to
    // confirm and ends with result 1.
    EXPECT_EQ(RunPage("dhcp", R"(
        expect "ipaddress dhcp\r\n"
        send "ipaddress dhcp\r\n% Error IAD(config)#")"),
              1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "與寬頻電話連接器之間的連接出錯，請重試");
    EXPECT_EQ(messages[0].caption, "ERROR");
    EXPECT_TRUE(pageVisibleAtMessage[0]);
    EXPECT_EQ(g_errorCaption, 1);
    EXPECT_EQ(cursorAtMessage, std::vector<bool>{false});
}

TEST_F(ApplyPageTest, NoChannelEndsThePageWithoutAMessageOfItsOwn) {
    // The IAD closed; both new logins find nobody.
    EXPECT_EQ(RunPage("dhcp", "close", true), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "  未發現可用的寬頻電話連接器，請確認連接後重試  ");
}

TEST_F(ApplyPageTest, ClosingThePageSendsNothingAndStartsNoMonitor) {
    Play(kLoginDialogue + kConfigModeDialogue);
    ASSERT_EQ(OpenCommandChannel({g_loginUser, g_loginPassword}).result, ChannelOpenResult::Opened);
    CApplyDlg dlg;
    QTimer::singleShot(0, &dlg, [&dlg] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_nResult, 1);
    EXPECT_EQ(monitorStarts, 0);
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) + kConfigModeBytes});
}

TEST_F(ApplyPageTest, WidthFollowsTheModeLine) {
    struct Case {
        const char* mode;
        const char* text;
        int width, buttonX;
    } const cases[] = {
        {"pppoe", "開始設定PPPOE連接", 170, 45},
        {"dhcp", "開始設定DHCP連接", 160, 40},
        {"static", "開始設定靜態IP連接", 180, 50},
        {"none", "開始設定靜態IP連接", 180, 50},
    };
    for (const Case& c : cases) {
        g_connMode = c.mode;
        CApplyDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.m_statusText->text(), c.text);
        EXPECT_EQ(dlg.frameGeometry().size(), QSize(c.width, 120)) << c.mode;
        // The button is 80 wide and centred: for width 170, (170 - 80) / 2 = 45. Its top is 40
        // above the bottom of the client area, which is measured from rect() because the 120 of
        // the case covers the window frame too.
        EXPECT_EQ(dlg.m_btnOk->geometry(), QRect(c.buttonX, dlg.rect().bottom() + 1 - 40, 80, 30));
        EXPECT_EQ(dlg.m_statusText->geometry(), QRect(8, 10, c.width - 16, 30));
        EXPECT_EQ(dlg.m_btnOk->text(), "確定");
        // A grey page, the mode line in black straight on it.
        const QImage page = dlg.grab().toImage();
        EXPECT_EQ(page.pixelColor(2, 2), QColor(190, 190, 190));
        EXPECT_EQ(dlg.m_statusText->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_FALSE(dlg.m_statusText->autoFillBackground());
        EXPECT_FALSE(dlg.windowIcon().isNull());
    }
}
