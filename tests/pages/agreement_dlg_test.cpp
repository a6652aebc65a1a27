// The agreement page end to end: its accept button opens the real command channel to a fake
// IAD on loopback, and every byte the IAD received is checked.
#include "pages/agreement_dlg.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include "channel/command_channel.h"
#include "controls/read_only_rich_edit.h"
#include "controls/skin_button.h"
#include "named_rows.h"
#include "pages/channel_messages.h"
#include "tests/pages/page_channel_fixture.h"
#include "tests/pages/page_fixture.h"

namespace {

std::vector<QString> MessageTextsOf(const std::vector<ShownMessage>& shown) {
    std::vector<QString> texts;
    for (const ShownMessage& m : shown) {
        EXPECT_EQ(m.button, LoadResString(110));
        texts.push_back(m.text);
    }
    return texts;
}

// What the page looked like at a moment inside the channel's wait.
struct Snapshot {
    bool taken = false;
    bool acceptEnabled = true;
    bool declineEnabled = true;
    bool waitCursor = false;
    bool screenShowsButtonsAsTheyAre = false;
};

class AgreementTest : public PageChannelTest {
  protected:
    void SetUp() override {
        PageChannelTest::SetUp();
        SetMessageSink([this](const ShownMessage& m) {
            messages.push_back(m);
            duringMessage = Take();
        });
        SetSystemMessageSink([this](const SystemBox& m) {
            boxes.push_back(m);
            duringBox = Take();
        });
    }

    // The buttons as the window system has them now, against how they would paint now.
    static bool ScreenMatches(CAgreementDlg* page, QWidget* button) {
        const QRect r = button->geometry();
        const QImage onScreen = page->screen()
                                    ->grabWindow(page->winId(), r.x(), r.y(), r.width(), r.height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        return onScreen == button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    Snapshot Take() const {
        Snapshot s;
        s.taken = true;
        if (!page)
            return s;
        s.acceptEnabled = page->m_btnAccept->isEnabled();
        s.declineEnabled = page->m_btnDecline->isEnabled();
        const QCursor* cursor = QGuiApplication::overrideCursor();
        s.waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
        s.screenShowsButtonsAsTheyAre =
            ScreenMatches(page, page->m_btnAccept) && ScreenMatches(page, page->m_btnDecline);
        return s;
    }

    static void PressAccept(CAgreementDlg& p) { QTest::mouseClick(p.m_btnAccept, Qt::LeftButton); }

    CAgreementDlg* page = nullptr;
    Snapshot duringMessage;
    Snapshot duringBox;
};

TEST_F(AgreementTest, AcceptOpensTheChannelAndCloses) {
    Play(kLoginDialogue + kConfigModeDialogue);
    CAgreementDlg dlg;
    page = &dlg;
    EXPECT_EQ(g_ownerWnd, &dlg);
    RunPage<CAgreementDlg>(dlg, [](CAgreementDlg& p) {
        EXPECT_EQ(QApplication::focusWidget(), p.m_btnAccept);
        PressAccept(p);
    });
    EXPECT_EQ(dlg.m_nResult, 0);
    EXPECT_TRUE(g_iadSocket);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) + kConfigModeBytes});
}

TEST_F(AgreementTest, NoIadShowsTheLoginMessageThenASecondPressStartsOver) {
    // The first press finds both addresses silent; the second one reaches the IAD.
    Play("silence\nconnection\n" + kLoginDialogue + kConfigModeDialogue);
    Play("silence", "127.0.0.2");
    CAgreementDlg dlg;
    page = &dlg;
    RunPage<CAgreementDlg>(dlg, [this](CAgreementDlg& p) {
        PressAccept(p);
        // Back for another try.
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(p.m_nResult, -1);
        EXPECT_TRUE(p.m_btnAccept->isEnabled());
        EXPECT_TRUE(p.m_btnDecline->isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(g_iadSocket);
        ASSERT_EQ(messages.size(), 1u);
        PressAccept(p);
    });
    // The message came inside the wait: both buttons disabled, the wait cursor up, and the
    // window system shown both before the wait began.
    ASSERT_TRUE(duringMessage.taken);
    EXPECT_FALSE(duringMessage.acceptEnabled);
    EXPECT_FALSE(duringMessage.declineEnabled);
    EXPECT_TRUE(duringMessage.waitCursor);
    EXPECT_TRUE(duringMessage.screenShowsButtonsAsTheyAre);

    EXPECT_EQ(MessageTextsOf(messages), std::vector<QString>{LoadResString(135)});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg.m_nResult, 0);
    EXPECT_TRUE(g_iadSocket);
    EXPECT_EQ(Received(0),
              (std::vector<std::string>{"", std::string(kLoginBytes) + kConfigModeBytes}));
    EXPECT_EQ(Received(1), std::vector<std::string>{""});
}

TEST_F(AgreementTest, ConfigurationModeNeverReachedShowsTheSystemErrorAndCloses) {
    Play(kLoginDialogue + R"(
        expect "enable\r\n"
        send "enable\r\nIAD#"
        expect "configure terminal\r\n"
        silence)");
    CAgreementDlg dlg;
    page = &dlg;
    RunPage<CAgreementDlg>(dlg, [](CAgreementDlg& p) { PressAccept(p); });
    EXPECT_EQ(dlg.m_nResult, -1);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(g_iadSocket);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "System error,please try again!");
    EXPECT_EQ(boxes[0].icon, SystemMessageIcon::Error);
    EXPECT_EQ(boxes[0].owner, &dlg);
    // The box comes after the page has given the buttons and the cursor back.
    EXPECT_TRUE(duringBox.acceptEnabled);
    EXPECT_TRUE(duringBox.declineEnabled);
    EXPECT_FALSE(duringBox.waitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) +
                                                   "enable\r\nconfigure terminal\r\n"});
}

// Enter while no button has the focus means the accept button, as the desktop's dialogs send
// IDOK then; the fallback default button Qt would pick is the decline button.
struct EnterCase {
    const char* name;
    std::string scenario;
    // Takes the focus away from both buttons as a user does.
    std::function<void(CAgreementDlg&)> leaveTheButtons;
    size_t connections;  // the connections the IAD saw, the last one logging in
};

using named_rows::PrintTo;

class AgreementEnter : public AgreementTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(AgreementEnter, WithoutAFocusedButtonAccepts) {
    const EnterCase& c = GetParam();
    Play(c.scenario);
    CAgreementDlg dlg;
    page = &dlg;
    RunPage<CAgreementDlg>(dlg, [&](CAgreementDlg& p) {
        c.leaveTheButtons(p);
        ASSERT_TRUE(p.isVisible());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_FALSE(qobject_cast<QPushButton*>(focus));
        QTest::keyClick(focus ? focus : &p, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.m_nResult, 0);
    EXPECT_TRUE(g_iadSocket);
    std::vector<std::string> expected(c.connections - 1, "");
    expected.push_back(std::string(kLoginBytes) + kConfigModeBytes);
    EXPECT_EQ(Received(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Focus, AgreementEnter,
    ::testing::Values(
        // The disabled-button rule parks the focus on the page during the attempt.
        EnterCase{"AfterAFailedLogin",
                  "send \"too many!\"\nconnection\n" + kLoginDialogue + kConfigModeDialogue,
                  [](CAgreementDlg& p) {
                      QTest::keyClick(p.m_btnAccept, Qt::Key_Return);
                      EXPECT_EQ(p.m_nResult, -1);
                  },
                  2},
        // A double click in the view gives it the focus; Enter passes through it.
        EnterCase{"AfterADoubleClickInTheView", kLoginDialogue + kConfigModeDialogue,
                  [](CAgreementDlg& p) {
                      QTest::mouseDClick(p.m_viewAgreement->viewport(), Qt::LeftButton);
                      EXPECT_EQ(QApplication::focusWidget(), p.m_viewAgreement);
                  },
                  1}),
    RowName);

struct DeclineWay {
    const char* name;
    std::function<void(CAgreementDlg&)> close;
};

class AgreementDeclined : public AgreementTest, public ::testing::WithParamInterface<DeclineWay> {};

TEST_P(AgreementDeclined, GivesMinusOneAndOpensNoConnection) {
    Play("silence");
    CAgreementDlg dlg;
    page = &dlg;
    RunPage<CAgreementDlg>(dlg, [](CAgreementDlg& p) { GetParam().close(p); });
    EXPECT_EQ(dlg.m_nResult, -1);
    EXPECT_FALSE(g_iadSocket);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(iads[0]->WaitConnections(1, std::chrono::milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AgreementDeclined,
    ::testing::Values(DeclineWay{"DeclineButton",
                                 [](CAgreementDlg& p) {
                                     QTest::mouseClick(p.m_btnDecline, Qt::LeftButton);
                                 }},
                      DeclineWay{"Escape",
                                 [](CAgreementDlg&) {
                                     QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                                 }},
                      DeclineWay{"CloseBox", [](CAgreementDlg& p) { p.close(); }}),
    RowName);

// The agreement is read from the keyboard while the focus stays where it is: on either
// button, or on the page once the buttons have given it up. The view itself still takes no
// key (it moves nothing when it has the focus).
TEST(AgreementKeys, ReadingKeysScrollTheViewAndLeaveTheFocus) {
    ResetSharedSettings();
    CAgreementDlg page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QScrollBar* bar = page.m_viewAgreement->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2 * bar->pageStep()) << "the agreement fits the view";
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;  // the scroll value before
        int to;
    } moves[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 0, bar->pageStep()},
        {Qt::Key_PageDown, Qt::KeypadModifier, 0, bar->pageStep()},
        {Qt::Key_Down, Qt::NoModifier, 0, bar->singleStep()},
        {Qt::Key_End, Qt::NoModifier, 0, bar->maximum()},
        {Qt::Key_End, Qt::ControlModifier, 0, bar->maximum()},
        {Qt::Key_PageUp, Qt::NoModifier, bar->maximum(), bar->maximum() - bar->pageStep()},
        {Qt::Key_Up, Qt::NoModifier, bar->maximum(), bar->maximum() - bar->singleStep()},
        {Qt::Key_Home, Qt::NoModifier, bar->maximum(), 0},
        {Qt::Key_Home, Qt::ControlModifier, bar->maximum(), 0},
    };
    for (QWidget* focus :
         {static_cast<QWidget*>(page.m_btnAccept), static_cast<QWidget*>(page.m_btnDecline),
          static_cast<QWidget*>(&page)}) {
        for (const auto& m : moves) {
            focus->setFocus();
            bar->setValue(m.from);
            QTest::keyClick(focus, m.key, m.modifiers);
            EXPECT_EQ(bar->value(), m.to) << focus->objectName().toStdString() << " key " << m.key;
            EXPECT_EQ(QApplication::focusWidget(), focus) << "key " << m.key;
            EXPECT_TRUE(page.isVisible());
        }
    }
    // Left and Right still move between the buttons, and the view moves nothing by itself.
    page.m_btnAccept->setFocus();
    QTest::keyClick(page.m_btnAccept, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), page.m_btnDecline);
    bar->setValue(0);
    QTest::keyClick(page.m_viewAgreement, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(g_iadSocket);
}

}  // namespace
