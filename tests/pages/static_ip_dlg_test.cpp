// The static address page with its correction boxes shown for real: each box takes the
// activation from the page until the user closes it, as on a desktop, and that is what moves
// the focus events of the address controls around.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>

#include "controls/skin_button.h"
#include "pages/ip_address_ctrl.h"
#include "pages/mask_ip_ctrl.h"
#include "pages/message_dlg.h"
#include "pages/static_ip_dlg.h"
#include "pages/static_rules.h"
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

void PrintTo(const MaskAfterBoxCase& c, std::ostream* os) {
    *os << c.name;
}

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
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
