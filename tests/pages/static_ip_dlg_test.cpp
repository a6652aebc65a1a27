// The static address page with its correction boxes shown for real: each box takes the
// activation from the page until the user closes it, as on a desktop, and that is what moves
// the focus events of the address controls around.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>

#include "controls/beep.h"
#include "controls/skin_button.h"
#include "input/static_rules.h"
#include "named_rows.h"
#include "pages/ip_address_ctrl.h"
#include "pages/mask_ip_ctrl.h"
#include "pages/message_dlg.h"
#include "pages/static_ip_dlg.h"
#include "tests/pages/page_fixture.h"

namespace {

QWidget* Focus() {
    return QApplication::focusWidget();
}

QString Shown(const CIPAddressCtrl* c) {
    return c->IsBlank() ? QStringLiteral("blank")
                        : QString::fromStdString(FormatIpv4(c->GetAddress()));
}

// Every message opens a real box owned by the active page; the user closes it with Enter once
// it is the active window, and the page is activated again. The message is recorded as well.
class StaticPageWithBoxes : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        onMessage = [](const ShownMessage& m) {
            QPointer<QWidget> owner = QApplication::activeWindow();
            QPointer<CMessageDlg> box = new CMessageDlg(m.text, m.button, owner);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (box && QApplication::activeWindow() == box)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
            poll.start(10);
            box->exec();
            delete box.data();
            // As a window manager does: the owner is active again once its box has gone.
            if (owner)
                owner->activateWindow();
        };
    }

    // Waits until the page has its activation back after a box.
    static void WaitForPage(CStaticIpDlg& page) {
        QTRY_VERIFY(QApplication::activeWindow() == &page);
    }
};

// ---- A blank mask gets its class mask even when entering it showed a correction box

struct MaskAfterBoxCase {
    const char* name;
    uint32_t address;                          // set before; 0 leaves the control blank
    int field;                                 // the address field that is edited
    const char* keys;                          // typed there (Home moves the cursor to its start)
    std::function<void(CStaticIpDlg&)> enter;  // the move into the mask
    const char* corrected;                     // the address after the box
    int message;
    const char* mask;  // proposed once the page is back
};

using named_rows::PrintTo;

void TabIntoMask(CStaticIpDlg&) {
    QTest::keyClick(Focus(), Qt::Key_Tab);
}
void ClickMaskField2(CStaticIpDlg& p) {
    QTest::mouseClick(p.m_ipMask->Field(2), Qt::LeftButton);
}

class MaskAfterBox : public StaticPageWithBoxes,
                     public ::testing::WithParamInterface<MaskAfterBoxCase> {};

TEST_P(MaskAfterBox, IsProposedOnceThePageIsBack) {
    const MaskAfterBoxCase& c = GetParam();
    CStaticIpDlg page;
    QString address, mask;
    QWidget* focus = nullptr;
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        if (c.address)
            p.m_ipAddress->SetAddress(c.address);
        p.m_ipAddress->SetFieldFocus(c.field);
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '^')
                QTest::keyClick(Focus(), Qt::Key_Home);
            else
                QTest::keyClick(Focus(), *k);
        }
        c.enter(p);
        WaitForPage(p);
        address = Shown(p.m_ipAddress);
        mask = Shown(p.m_ipMask);
        focus = Focus();
        QTest::keyClick(Focus(), Qt::Key_Escape);
    });
    EXPECT_EQ(address, QString(c.corrected));
    EXPECT_EQ(mask, QString(c.mask));
    EXPECT_TRUE(page.m_ipMask->isAncestorOf(focus));
    EXPECT_EQ(MessageTexts(), Texts({c.message}));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MaskAfterBox,
    ::testing::Values(MaskAfterBoxCase{"ZeroThenTab", 0x0A000001, 0, "0", TabIntoMask, "1.0.0.1",
                                       150, "255.0.0.0"},
                      MaskAfterBoxCase{"AboveThenTab", 0, 0, "25^3", TabIntoMask, "223.0.0.0", 127,
                                       "255.255.255.0"},
                      MaskAfterBoxCase{"BlankFirstFieldThenTab", 0, 1, "5", TabIntoMask, "1.5.0.0",
                                       150, "255.0.0.0"},
                      MaskAfterBoxCase{"ZeroThenClick", 0xAC100005, 0, "0", ClickMaskField2,
                                       "1.16.0.5", 150, "255.0.0.0"}),
    RowName);

TEST_F(StaticPageWithBoxes, AMaskThatHoldsAnythingIsLeftAloneAfterTheBox) {
    CStaticIpDlg page;
    QString mask;
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        p.m_ipMask->SetAddress(0xFFFFFF80);
        p.m_ipAddress->SetFieldFocus(0);
        Type("0");
        QTest::keyClick(Focus(), Qt::Key_Tab);
        WaitForPage(p);
        mask = Shown(p.m_ipMask);
        QTest::keyClick(&p, Qt::Key_Escape);
    });
    EXPECT_EQ(mask, "255.255.255.128");
    EXPECT_EQ(MessageTexts(), Texts({150}));
}

// ---- A confirm that showed a correction box does not accept

struct ConfirmAfterBoxCase {
    const char* name;
    int control;       // whose first field is edited
    const char* keys;  // typed over its selected first field (^ is Home)
    const char* corrected;
    int fixMessage;
    int verdict;  // of the second Enter; 0: accepted
};

class ConfirmAfterBox : public StaticPageWithBoxes,
                        public ::testing::WithParamInterface<ConfirmAfterBoxCase> {};

// 1.0.0.1, 255.0.0.0 and 1.0.0.2 are accepted; one first field is then spoiled in place, and
// Enter is pressed in it.
TEST_P(ConfirmAfterBox, LeavesThePageOpenWithTheCorrectedValueOnShow) {
    const ConfirmAfterBoxCase& c = GetParam();
    CStaticIpDlg page;
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        p.m_ipAddress->SetAddress(0x01000001);
        p.m_ipMask->SetAddress(0xFF000000);
        p.m_ipGateway->SetAddress(0x01000002);
        auto* control = p.Control<CIPAddressCtrl>(c.control);
        control->SetFieldFocus(0);
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '^')
                QTest::keyClick(Focus(), Qt::Key_Home);
            else
                QTest::keyClick(Focus(), *k);
        }
        QTest::keyClick(Focus(), Qt::Key_Return);
        WaitForPage(p);
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(p.m_nResult, 1);
        EXPECT_EQ(Shown(control), QString(c.corrected));
        EXPECT_EQ(MessageTexts(), Texts({c.fixMessage}));
        EXPECT_EQ(Focus(), p.m_btnOk);  // where a click on OK leaves it
        EXPECT_EQ(g_staticIp, "");

        // Seen now: the next confirm judges it.
        QTest::keyClick(Focus(), Qt::Key_Return);
        if (c.verdict == 0)
            return;
        WaitForPage(p);
        EXPECT_EQ(MessageTexts(), Texts({c.fixMessage, c.verdict}));
        QTest::keyClick(Focus(), Qt::Key_Escape);
    });
    EXPECT_EQ(page.m_nResult, c.verdict == 0 ? 0 : 1);
    if (c.verdict == 0) {
        EXPECT_EQ(MessageTexts(), Texts({c.fixMessage}));
        const std::string stored[] = {g_staticIp, g_staticMask, g_staticGateway};
        EXPECT_EQ(stored[c.control - CStaticIpDlg::kAddressCtrl], c.corrected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ConfirmAfterBox,
    ::testing::Values(
        ConfirmAfterBoxCase{"AddressZero", CStaticIpDlg::kAddressCtrl, "0", "1.0.0.1", 150, 0},
        ConfirmAfterBoxCase{"AddressAbove223", CStaticIpDlg::kAddressCtrl, "25^3", "223.0.0.1", 127,
                            151},
        ConfirmAfterBoxCase{"MaskZero", CStaticIpDlg::kMaskCtrl, "0", "1.0.0.0", 150, 125},
        ConfirmAfterBoxCase{"GatewayZero", CStaticIpDlg::kGatewayCtrl, "0", "1.0.0.2", 150, 0}),
    RowName);

TEST_F(StaticPageWithBoxes, EnterWithoutACorrectionAcceptsAtOnce) {
    CStaticIpDlg page;
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        p.m_ipMask->SetAddress(0xFF000000);
        p.m_ipGateway->SetAddress(0x0A000002);
        p.m_ipAddress->SetFieldFocus(0);
        Type("10.0.0.1");
        QTest::keyClick(Focus(), Qt::Key_Return);
    });
    EXPECT_EQ(page.m_nResult, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(g_staticIp, "10.0.0.1");
}

// ---- Each address control is one tab stop both ways

TEST_F(StaticPageWithBoxes, ShiftTabLeavesAnAddressControlFromAnyFieldInOnePress) {
    const struct {
        int control;
        int field;
        int previous;  // the control whose first field Shift+Tab reaches; 0: the OK button
    } cases[] = {
        {CStaticIpDlg::kAddressCtrl, 3, 0},
        {CStaticIpDlg::kAddressCtrl, 1, 0},
        {CStaticIpDlg::kMaskCtrl, 2, CStaticIpDlg::kAddressCtrl},
        {CStaticIpDlg::kGatewayCtrl, 1, CStaticIpDlg::kMaskCtrl},
        {CStaticIpDlg::kGatewayCtrl, 0, CStaticIpDlg::kMaskCtrl},
    };
    CStaticIpDlg page;
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        p.m_ipAddress->SetAddress(0x0A000001);
        p.m_ipMask->SetAddress(0xFF000000);
        p.m_ipGateway->SetAddress(0x0A000002);
        for (const auto& c : cases) {
            p.Control<CIPAddressCtrl>(c.control)->SetFieldFocus(c.field);
            QTest::keyClick(Focus(), Qt::Key_Backtab);
            QWidget* expected = c.previous ? p.Control<CIPAddressCtrl>(c.previous)->Field(0)
                                           : static_cast<QWidget*>(p.m_btnOk);
            EXPECT_EQ(Focus(), expected) << c.control << " field " << c.field;
        }
        // A leave that corrects: the box, then the focus where Shift+Tab sent it.
        p.m_ipAddress->ClearAddress();
        p.m_ipAddress->SetFieldFocus(2);
        Type("7");
        QTest::keyClick(Focus(), Qt::Key_Backtab);
        WaitForPage(p);
        EXPECT_EQ(Focus(), p.m_btnOk);
        EXPECT_EQ(Shown(p.m_ipAddress), "1.0.7.0");
        QTest::keyClick(Focus(), Qt::Key_Escape);
    });
    EXPECT_EQ(MessageTexts(), Texts({150}));
}

// ---- Pasting into the page's controls

TEST_F(StaticPageWithBoxes, APastedAddressIsJudgedAsTheTypingItStandsFor) {
    const struct {
        const char* name;
        int control;
        const char* typed;  // into its first field before the paste
        const char* clipboard;
        const char* after;
        std::vector<int> messages;
    } cases[] = {
        {"ZeroAddress", CStaticIpDlg::kAddressCtrl, "", "0.1.2.3", "1.1.2.3", {150}},
        {"Loopback", CStaticIpDlg::kAddressCtrl, "", "127.0.0.1", "1.0.0.1", {149}},
        {"ReplacedZeroIsNoLeave", CStaticIpDlg::kAddressCtrl, "0", "10.0.0.1", "10.0.0.1", {}},
        {"ZeroGateway", CStaticIpDlg::kGatewayCtrl, "", "0.0.0.1", "1.0.0.1", {150}},
        {"GoodMask", CStaticIpDlg::kMaskCtrl, "", "255.255.255.0", "255.255.255.0", {}},
    };
    for (const auto& c : cases) {
        messages.clear();
        CStaticIpDlg page;
        QString after;
        RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
            auto* control = p.Control<CIPAddressCtrl>(c.control);
            control->SetFieldFocus(0);
            Type(c.typed);
            QGuiApplication::clipboard()->setText(c.clipboard);
            QTest::keyClick(Focus(), Qt::Key_V, Qt::ControlModifier);
            if (!c.messages.empty())
                WaitForPage(p);
            after = Shown(control);
            QTest::keyClick(Focus(), Qt::Key_Escape);
        });
        EXPECT_EQ(after, QString(c.after)) << c.name;
        std::vector<QString> expected;
        for (int id : c.messages)
            expected.push_back(LoadResString(id));
        EXPECT_EQ(MessageTexts(), expected) << c.name;
    }
}

// An address copied with its network prefix fills a blank mask with the prefix's mask; a
// mask that holds anything, a prefix without host or network bits, and the other controls
// leave the mask as it is. Text that is no address changes nothing and beeps.
TEST_F(StaticPageWithBoxes, APastedPrefixGivesABlankMaskItsMask) {
    const struct {
        const char* name;
        int control;
        const char* mask;  // typed into the mask first; empty: blank
        const char* clipboard;
        const char* address;  // after the paste
        const char* maskAfter;
        const char* gateway;
        bool beeps;
    } cases[] = {
        {"BlankMask", CStaticIpDlg::kAddressCtrl, "", "192.168.1.10/24", "192.168.1.10",
         "255.255.255.0", "blank", false},
        {"OddPrefix", CStaticIpDlg::kAddressCtrl, "", "10.1.2.3/19", "10.1.2.3", "255.255.224.0",
         "blank", false},
        {"FilledMask", CStaticIpDlg::kAddressCtrl, "255.0.0.0", "192.168.1.10/24", "192.168.1.10",
         "255.0.0.0", "blank", false},
        {"NoHostBits", CStaticIpDlg::kAddressCtrl, "", "192.168.1.10/32", "192.168.1.10", "blank",
         "blank", false},
        {"NoNetworkBits", CStaticIpDlg::kAddressCtrl, "", "192.168.1.10/0", "192.168.1.10", "blank",
         "blank", false},
        {"IntoTheGateway", CStaticIpDlg::kGatewayCtrl, "", "192.168.1.1/24", "blank", "blank",
         "192.168.1.1", false},
        {"NoAddress", CStaticIpDlg::kAddressCtrl, "", "192.168.1.10/24 via eth0", "blank", "blank",
         "blank", true},
    };
    for (const auto& c : cases) {
        messages.clear();
        int beeps = 0;
        SetBeepSink([&beeps] { ++beeps; });
        CStaticIpDlg page;
        QString address, mask, gateway;
        RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
            if (*c.mask) {
                p.m_ipMask->SetFieldFocus(0);
                for (const char* k = c.mask; *k; ++k)
                    QTest::keyClick(Focus(), *k);
            }
            p.Control<CIPAddressCtrl>(c.control)->SetFieldFocus(0);
            QGuiApplication::clipboard()->setText(c.clipboard);
            QTest::keyClick(Focus(), Qt::Key_V, Qt::ControlModifier);
            address = Shown(p.m_ipAddress);
            mask = Shown(p.m_ipMask);
            gateway = Shown(p.m_ipGateway);
            QTest::keyClick(Focus(), Qt::Key_Escape);
        });
        SetBeepSink({});
        EXPECT_EQ(address, QString(c.address)) << c.name;
        EXPECT_EQ(mask, QString(c.maskAfter)) << c.name;
        EXPECT_EQ(gateway, QString(c.gateway)) << c.name;
        EXPECT_EQ(beeps, c.beeps ? 1 : 0) << c.name;
        EXPECT_TRUE(messages.empty()) << c.name;
    }
}

TEST_F(StaticPageWithBoxes, APastedAddressProposesTheMaskWhenTabbedOn) {
    CStaticIpDlg page;
    QString mask;
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        p.m_ipAddress->SetFieldFocus(2);
        QGuiApplication::clipboard()->setText("172.16.0.5");
        QTest::keyClick(Focus(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(Focus(), Qt::Key_Tab);
        EXPECT_EQ(Focus(), p.m_ipMask->Field(0));
        mask = Shown(p.m_ipMask);
        QTest::keyClick(Focus(), Qt::Key_Escape);
    });
    EXPECT_EQ(mask, "255.255.0.0");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
