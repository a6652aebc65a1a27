// The connection mode, PPPoE and static address pages, run modally and driven as a user
// drives them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

#include "base/codepage.h"
#include "controls/skin_button.h"
#include "input/pppoe_rules.h"
#include "input/static_rules.h"
#include "named_rows.h"
#include "pages/ip_address_ctrl.h"
#include "pages/mask_ip_ctrl.h"
#include "pages/message_dlg.h"
#include "pages/mode_dlg.h"
#include "pages/pppoe_dlg.h"
#include "pages/static_ip_dlg.h"
#include "tests/pages/page_fixture.h"

namespace {

// The focus is looked up again at each call, so a key sent to Focus() after a Tab or a refused
// confirm goes to the widget that holds the focus by then, not to the one that held it before.
QWidget* Focus() {
    return QApplication::focusWidget();
}

// ---- Connection mode page

struct ModeCase {
    // Control id, resolved with Control() once the page is running.
    int button;
    // Expected value of g_connMode. It is also the suffix of the test's name, so each row needs a
    // different one made of letters, digits or underscores.
    const char* mode;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be reported
// as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.mode;
}

class ModePage : public PageTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModePage, ButtonStoresItsKeywordAndCompletes) {
    CModeDlg page;
    // The result is 1 before the page runs, so the 0 expected at the end can only come from the
    // press.
    EXPECT_EQ(page.m_nResult, 1);
    RunPage<CModeDlg>(page, [](CModeDlg& p) {
        // The PPPoE button has the focus when the page opens; the Tab test below counts on this
        // starting point.
        EXPECT_EQ(Focus(), p.m_btnPppoe);
        QTest::mouseClick(p.Control(GetParam().button), Qt::LeftButton);
    });
    EXPECT_EQ(g_connMode, GetParam().mode);
    EXPECT_EQ(page.m_nResult, 0);
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, ModePage,
                         ::testing::Values(ModeCase{CModeDlg::kPppoeButton, "pppoe"},
                                           ModeCase{CModeDlg::kDhcpButton, "dhcp"},
                                           ModeCase{CModeDlg::kStaticButton, "static"}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(PageTest, ModePageEnterPressesTheFocusedButton) {
    CModeDlg page;
    RunPage<CModeDlg>(page, [](CModeDlg& p) {
        // One Tab leads from the PPPoE button to the DHCP button. Return must then give "dhcp"; a
        // page that always pressed its first button would store "pppoe".
        QTest::keyClick(Focus(), Qt::Key_Tab);
        EXPECT_EQ(Focus(), p.m_btnDhcp);
        QTest::keyClick(Focus(), Qt::Key_Return);
    });
    EXPECT_EQ(g_connMode, "dhcp");
    EXPECT_EQ(page.m_nResult, 0);
}

TEST_F(PageTest, ModePageEnterWithoutAFocusedButtonChoosesNothing) {
    CModeDlg page;
    RunPage<CModeDlg>(page, [](CModeDlg& p) {
        // With the focus on the page itself no button holds it, so Enter has nothing to press.
        p.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&p, Qt::Key_Return);
        // Qt gives the keypad's Enter a key code of its own, apart from Return, so both are tried.
        QTest::keyClick(&p, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(p.isVisible());
        // Neither key has closed the page, so Escape has to end the modal run; it leaves the
        // result at 1.
        QTest::keyClick(&p, Qt::Key_Escape);
    });
    EXPECT_EQ(g_connMode, "none");
    EXPECT_EQ(page.m_nResult, 1);
}

// ---- Closing any page without completing it

struct CloseCase {
    const char* name;
    // Returns a new page that the caller owns.
    std::function<CWizardPage*()> make;
    // Casts back to the class that make created, so both functions of a row must name the same
    // page class.
    std::function<int(CWizardPage*)> result;
};

class PageClosed : public PageTest,
                   public ::testing::WithParamInterface<std::tuple<CloseCase, CloseWay>> {};

// Runs for each pairing of a page with a way of closing it. Whichever page is shown, the mode, the
// PPPoE user and the static address must all still have their starting values.
TEST_P(PageClosed, LeavesTheResultAtOneAndStoresNothing) {
    const auto& [page, way] = GetParam();
    // Owns the page until the end of the test, because its result is read after the run is over.
    std::unique_ptr<CWizardPage> p(page.make());
    RunPage<CWizardPage>(*p, [&](CWizardPage& q) { way.close(q); });
    EXPECT_EQ(page.result(p.get()), 1);
    EXPECT_EQ(g_connMode, "none");
    EXPECT_EQ(g_pppoeUser, "");
    EXPECT_EQ(g_staticIp, "");
    EXPECT_TRUE(messages.empty());
}

const CloseCase kClosable[] = {
    {"Mode", [] { return new CModeDlg; },
     [](CWizardPage* p) { return static_cast<CModeDlg*>(p)->m_nResult; }},
    {"Pppoe", [] { return new CPppoeDlg; },
     [](CWizardPage* p) { return static_cast<CPppoeDlg*>(p)->m_nResult; }},
    {"StaticIp", [] { return new CStaticIpDlg; },
     [](CWizardPage* p) { return static_cast<CStaticIpDlg*>(p)->m_nResult; }},
};

INSTANTIATE_TEST_SUITE_P(Pages, PageClosed,
                         ::testing::Combine(::testing::ValuesIn(kClosable),
                                            ::testing::ValuesIn(CloseWays())),
                         [](const auto& info) {
                             // The page's name and the way's name are simply joined, so each pair
                             // has to give a different string that is valid in a test name.
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// ---- PPPoE page

struct ConfirmCase {
    const char* name;
    QString user;
    QString password;
    // Resource id of the one message expected.
    int message;  // 0: accepted
    // Id of the control that gets the focus after a refusal; not read for accepted rows.
    int focus;
};

using named_rows::PrintTo;

class PppoeConfirm : public PageTest, public ::testing::WithParamInterface<ConfirmCase> {};

// Confirming writes both globals before the texts are judged, so the stored values are compared
// for refused rows too. The static address page below differs: it stores nothing until all is
// accepted.
TEST_P(PppoeConfirm, StoresTheTextsAsTypedThenJudges) {
    const ConfirmCase& c = GetParam();
    CPppoeDlg page;
    RunPage<CPppoeDlg>(page, [&](CPppoeDlg& p) {
        EXPECT_EQ(Focus(), p.m_editUser);
        EXPECT_EQ(p.m_editPassword->echoMode(), QLineEdit::Password);
        // Set directly and not typed, because one row has a line break inside the user name and a
        // typed Return would confirm the page.
        p.m_editUser->setText(c.user);
        p.m_editPassword->setText(c.password);
        QTest::mouseClick(p.m_btnConfirm, Qt::LeftButton);
        // An accepted page has already closed itself; only a refused one is still open and needs
        // the Escape below.
        if (c.message == 0)
            return;
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(Focus(), p.Control(c.focus));
        QTest::keyClick(Focus(), Qt::Key_Escape);
    });
    // Stored even when refused.
    EXPECT_EQ(g_pppoeUser, Utf8ToGbk(c.user.toStdString()).value_or("?"));
    // The globals hold GBK bytes while the rows are Unicode, hence the conversion. Should it yield
    // no value, the fallback turns that into a plain mismatch.
    EXPECT_EQ(g_pppoePassword, Utf8ToGbk(c.password.toStdString()).value_or("?"));
    if (c.message == 0) {
        EXPECT_EQ(page.m_nResult, 0);
        EXPECT_TRUE(messages.empty());
    } else {
        EXPECT_EQ(page.m_nResult, 1);
        EXPECT_EQ(MessageTexts(), Texts({c.message}));
    }
}

// A single space counts as a user name and nothing is trimmed, so " " and "p " are stored as they
// are. With both fields empty only 120 is shown: the user is judged first. 33 times U+4E2D, 66
// bytes in GBK, is too long for a user, and 32 letters are too long for a password. The line break
// in the user and the escape character in the password are refused although both texts are short.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PppoeConfirm,
    ::testing::Values(
        ConfirmCase{"Accepted", "用戶 a", "密碼", 0, 0},
        ConfirmCase{"OneSpaceUser", " ", "p ", 0, 0},
        ConfirmCase{"BothEmpty", "", "", 120, CPppoeDlg::kUserEdit},
        ConfirmCase{"UserTooLong", QString(33, QChar(0x4E2D)), "p", 122, CPppoeDlg::kUserEdit},
        ConfirmCase{"PasswordEmpty", "u", "", 121, CPppoeDlg::kPasswordEdit},
        ConfirmCase{"PasswordTooLong", "u", QString(32, 'p'), 123, CPppoeDlg::kPasswordEdit},
        ConfirmCase{"CommandInjectedThroughTheUser", "u\r\nreboot", "p", 152, CPppoeDlg::kUserEdit},
        ConfirmCase{"ControlCharacterInThePassword", "u", "p\x1b", 153, CPppoeDlg::kPasswordEdit}),
    RowName);

TEST_F(PageTest, PppoeTextOutsideTheCodePageIsStoredMarkedAndRefused) {
    CPppoeDlg page;
    RunPage<CPppoeDlg>(page, [](CPppoeDlg& p) {
        // The four escaped bytes are one character, U+1F600. The literal is split because "b" is a
        // hex digit and would otherwise be read as part of the last escape.
        p.m_editUser->setText(
            QString::fromUtf8("a\xf0\x9f\x98\x80"
                              "b"));
        p.m_editPassword->setText("p");
        QTest::keyClick(p.m_editPassword, Qt::Key_Return);  // the confirm button is the default
        EXPECT_EQ(Focus(), p.m_editUser);
        // The character takes two UTF-16 units in the edit but is stored as a single question
        // mark, and it is stored although the confirm was refused.
        EXPECT_EQ(g_pppoeUser, "a?b");
        // The same open page is corrected and confirmed again; the second press replaces the
        // marked text and closes the page, so no Escape follows.
        p.m_editUser->setText("user");
        QTest::keyClick(p.m_editUser, Qt::Key_Return);
    });
    EXPECT_EQ(MessageTexts(), Texts({152}));
    EXPECT_EQ(page.m_nResult, 0);
    EXPECT_EQ(g_pppoeUser, "user");
    EXPECT_EQ(g_pppoePassword, "p");
}

// ---- Static address page

// Puts `text` into an address control as a user types it, field by field.
void TypeInto(CIPAddressCtrl* control, const char* text) {
    // Type() is given no target, so the focus decides where the text starts. From there the dots
    // in the text move it on to the next fields.
    control->SetFieldFocus(0);
    Type(text);
}

struct StaticCase {
    const char* name;
    const char* address;  // typed; "" leaves the control blank
    // The first field is the highest byte: 0xFFFFFF00 is 255.255.255.0.
    uint32_t mask;        // set; 0 leaves it blank
    const char* gateway;
    int message;  // 0: accepted
    // Control whose first field gets the focus after a refusal; not read for accepted rows.
    int focus;
    // Address, mask and gateway, in that order; all empty when the page refuses.
    const char* stored[3];
};

class StaticConfirm : public PageTest, public ::testing::WithParamInterface<StaticCase> {};

TEST_P(StaticConfirm, JudgesAndStoresOnlyAcceptedValues) {
    const StaticCase& c = GetParam();
    CStaticIpDlg page;
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        EXPECT_EQ(Focus(), p.m_btnOk);
        if (*c.address)
            TypeInto(p.m_ipAddress, c.address);
        // Set after the address has been typed, so that the row's mask replaces whatever the page
        // may have filled in by then.
        if (c.mask)
            p.m_ipMask->SetAddress(c.mask);
        else
            p.m_ipMask->ClearAddress();  // the class mask it may have proposed
        if (*c.gateway)
            TypeInto(p.m_ipGateway, c.gateway);
        // Drops anything reported while the fields were being filled, so that only the verdict of
        // the OK press is compared.
        messages.clear();
        QTest::mouseClick(p.m_btnOk, Qt::LeftButton);
        if (c.message == 0)
            return;
        EXPECT_TRUE(p.isVisible());
        // A refusal moves the focus from the button to the first field of the control at fault.
        EXPECT_EQ(Focus(), p.Control<CIPAddressCtrl>(c.focus)->Field(0));
        QTest::keyClick(Focus(), Qt::Key_Escape);
    });
    EXPECT_EQ(page.m_nResult, c.message == 0 ? 0 : 1);
    EXPECT_EQ(MessageTexts(), c.message == 0 ? Texts({}) : Texts({c.message}));
    EXPECT_EQ(g_staticIp, c.stored[0]);
    EXPECT_EQ(g_staticMask, c.stored[1]);
    EXPECT_EQ(g_staticGateway, c.stored[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StaticConfirm,
    ::testing::Values(StaticCase{"Accepted",
                                 "192.168.1.10",
                                 0xFFFFFF00,
                                 "192.168.1.1",
                                 0,
                                 0,
                                 {"192.168.1.10", "255.255.255.0", "192.168.1.1"}},
                      StaticCase{"PartlyBlankAddressCountsZeros",
                                 "10.1.2",
                                 0xFF000000,
                                 "10.0.0.1",
                                 0,
                                 0,
                                 {"10.1.2.0", "255.0.0.0", "10.0.0.1"}},
                      StaticCase{
                          "AllBlank", "", 0, "", 124, CStaticIpDlg::kAddressCtrl, {"", "", ""}},
                      StaticCase{"MaskWithAHole",
                                 "10.0.0.1",
                                 0xFF00FF00,
                                 "10.0.0.2",
                                 125,
                                 CStaticIpDlg::kMaskCtrl,
                                 {"", "", ""}},
                      StaticCase{"GatewayBlank",
                                 "192.168.1.10",
                                 0xFFFFFF00,
                                 "",
                                 126,
                                 CStaticIpDlg::kGatewayCtrl,
                                 {"", "", ""}},
                      StaticCase{"NoHostPart",
                                 "192.168.1.0",
                                 0xFFFFFF00,
                                 "192.168.1.1",
                                 128,
                                 CStaticIpDlg::kMaskCtrl,
                                 {"", "", ""}},
                      StaticCase{"GatewayElsewhere",
                                 "192.168.1.10",
                                 0xFFFFFF00,
                                 "192.168.2.1",
                                 151,
                                 CStaticIpDlg::kGatewayCtrl,
                                 {"", "", ""}}),
    RowName);

TEST_F(PageTest, StaticEnterInAFieldConfirms) {
    CStaticIpDlg page;
    RunPage<CStaticIpDlg>(page, [](CStaticIpDlg& p) {
        p.m_ipMask->SetAddress(0xFFFF0000);
        p.m_ipGateway->SetAddress(0xAC100001);
        TypeInto(p.m_ipAddress, "172.16.0.5");
        QTest::keyClick(Focus(), Qt::Key_Return);
    });
    EXPECT_EQ(page.m_nResult, 0);
    EXPECT_EQ(g_staticIp, "172.16.0.5");
    EXPECT_EQ(g_staticMask, "255.255.0.0");
    EXPECT_EQ(g_staticGateway, "172.16.0.1");
}

struct FixCase {
    const char* name;
    int control;
    int startField;
    // A dot leaves the current field, and so does a third digit: "230" needs no dot to be
    // corrected.
    const char* keys;
    const char* after;
    // Message shown with the correction; 0 when nothing is corrected.
    int message;
};

class StaticFirstField : public PageTest, public ::testing::WithParamInterface<FixCase> {};

TEST_P(StaticFirstField, CorrectedWhenAFieldIsLeft) {
    const FixCase& c = GetParam();
    CStaticIpDlg page;
    QString after;
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        auto* control = p.Control<CIPAddressCtrl>(c.control);
        control->SetFieldFocus(c.startField);
        Type(c.keys);
        // Read while the page is open and before Escape, so the value is the one that leaving the
        // field produced, not something closing the page did.
        after = FormatIpv4(control->GetAddress()).c_str();
        // The number alone cannot tell a blank control from one holding zeros.
        if (control->IsBlank())
            after = "blank";
        QTest::keyClick(Focus(), Qt::Key_Escape);
    });
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(MessageTexts(), c.message ? Texts({c.message}) : Texts({}));
}

// The address's first field is brought down to 223 when above it, so 230 becomes 223, whereas a
// gateway may start with 250. 127 and 0 both become 1, with different messages. Leaving a later
// field corrects the first one as well: "5." typed into field 1 gives 1.5.0.0. A control in which
// nothing was typed stays blank without a message.
INSTANTIATE_TEST_SUITE_P(
    Fields, StaticFirstField,
    ::testing::Values(
        FixCase{"AddressAbove223", CStaticIpDlg::kAddressCtrl, 0, "230", "223.0.0.0", 127},
        FixCase{"AddressLoopback", CStaticIpDlg::kAddressCtrl, 0, "127", "1.0.0.0", 149},
        FixCase{"AddressZero", CStaticIpDlg::kAddressCtrl, 0, "0.", "1.0.0.0", 150},
        FixCase{"AddressBlankWhileAnotherFieldIsLeft", CStaticIpDlg::kAddressCtrl, 1, "5.",
                "1.5.0.0", 150},
        FixCase{"AddressAlreadyGood", CStaticIpDlg::kAddressCtrl, 0, "10.20", "10.20.0.0", 0},
        FixCase{"AddressFieldOnlyEnteredAndLeft", CStaticIpDlg::kAddressCtrl, 0, ".", "blank", 0},
        FixCase{"MaskZero", CStaticIpDlg::kMaskCtrl, 0, "0.", "1.0.0.0", 150},
        FixCase{"GatewayZero", CStaticIpDlg::kGatewayCtrl, 0, "0.", "1.0.0.0", 150},
        FixCase{"GatewayBlankFirstField", CStaticIpDlg::kGatewayCtrl, 2, "9.", "1.0.9.0", 150},
        FixCase{"GatewayHighIsFine", CStaticIpDlg::kGatewayCtrl, 0, "250.", "250.0.0.0", 0}),
    RowName);

// A press on OK moves the focus out of the address, whose correction shows its box before the
// press reaches the button; the user releases the mouse over the box and closes it. The
// button must not stay drawn pressed.
TEST_F(PageTest, StaticPressInterruptedByACorrectionBoxEndsReleased) {
    SetMessageSink({});  // the real box: only a modal one takes the release away
    CStaticIpDlg page;
    bool boxSeen = false;
    QTimer boxCloser;
    // Polled from a timer because the box runs its own event loop inside the mouse press below;
    // the test's next statement is not reached until the box has closed.
    QObject::connect(&boxCloser, &QTimer::timeout, [&] {
        // Null while the page itself is the active modal widget, so nothing happens until the box
        // is up.
        auto* box = qobject_cast<CMessageDlg*>(QApplication::activeModalWidget());
        if (!box || boxSeen)
            return;
        // Set before the events are sent, so that a further timeout during them does nothing.
        boxSeen = true;
        const QPoint ok = page.m_btnOk->geometry().center();
        // Sent to the page's window while the box blocks it, so the button that took the press
        // does not get this release.
        QTest::mouseRelease(page.windowHandle(), Qt::LeftButton, {}, ok);
        QTest::keyClick(box->Button(), Qt::Key_Return);
    });
    boxCloser.start(10);
    RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
        p.m_ipAddress->SetFieldFocus(0);
        Type("0");
        // Sent to the window and not to the button, so that Qt moves the focus and delivers the
        // press as for a real mouse. Leaving the address turns 0 into 1 and opens the box within
        // this call.
        QTest::mousePress(p.windowHandle(), Qt::LeftButton, {}, p.m_btnOk->geometry().center());
        ASSERT_TRUE(boxSeen);
        EXPECT_EQ(FormatIpv4(p.m_ipAddress->GetAddress()), "1.0.0.0");
        // Waits with events running, since the button may come up only after the press has
        // returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p.m_btnOk->isDown(); })) << "still pressed";
        // Drawn released: no sunken frame (its shadow runs along the face's top row).
        const QImage look = p.m_btnOk->grab().toImage();
        // Two pixels in from the corner along the top row. The pixel is checked besides isDown()
        // because a button can be up and still show its old picture.
        const QPoint corner = p.m_btnOk->ItemRect().topLeft() + QPoint(2, 0);
        EXPECT_NE(look.pixelColor(corner), p.m_btnOk->palette().color(QPalette::Dark));
        QTest::keyClick(&p, Qt::Key_Escape);
    });
    // The interrupted press did not count as a click on OK.
    EXPECT_EQ(page.m_nResult, 1);
}

TEST_F(PageTest, StaticMaskProposedWhenEnteredEmpty) {
    const struct {
        const char* address;  // typed
        const char* mask;     // after Tab from the address control into the mask
    } cases[] = {
        {"172.16.0.5", "255.255.0.0"},
        {"10.1.1.1", "255.0.0.0"},
        {"200.1.1.1", "255.255.255.0"},
        {"", "blank"},
    };
    for (const auto& c : cases) {
        CStaticIpDlg page;
        QString mask;
        RunPage<CStaticIpDlg>(page, [&](CStaticIpDlg& p) {
            p.m_ipAddress->SetFieldFocus(0);
            Type(c.address);
            // One Tab is enough from the last field, where typing a whole address ends, and from
            // the first, where the blank row stays: the control is a single tab stop.
            QTest::keyClick(Focus(), Qt::Key_Tab);
            EXPECT_EQ(Focus(), p.m_ipMask->Field(0)) << c.address;
            mask = p.m_ipMask->IsBlank() ? "blank" : FormatIpv4(p.m_ipMask->GetAddress()).c_str();
            QTest::keyClick(Focus(), Qt::Key_Escape);
        });
        EXPECT_EQ(mask, c.mask) << c.address;
    }
    // The messages are not cleared between rows, so this covers all of them.
    EXPECT_TRUE(messages.empty());
}

}  // namespace
