/*
 * Exercises the four-field address control and the mask control with real key, clipboard and drop
 * events in an active window. Input goes to whichever field has the focus, and the checks then
 * compare the fields' text, the focus, the beeps and the signals sent. A leave of a filled field
 * sends fieldChanged, entering the control from outside sends focusEntered, and filling it from
 * code sends no fieldChanged. Blank and zero are kept apart throughout, since both read as 0 from
 * GetAddress.
 */
#include "pages/ip_address_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

#include "controls/beep.h"
#include "pages/mask_ip_ctrl.h"
#include "tests/pages/page_fixture.h"

namespace {

// Two address controls between two buttons, in tab order, in an active window.
class AddressCtrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Beeps are counted through a lambda that holds this, so TearDown must take it out again.
        SetBeepSink([this] { ++beeps; });
        auto* layout = new QVBoxLayout(&window);
        // Qt's default tab order follows the order in which the children are created, so these
        // four lines set the order the Tab tests rely on. The window owns the widgets; the members
        // are plain pointers.
        before = new QPushButton("before", &window);
        first = new CIPAddressCtrl(&window);
        second = new CIPAddressCtrl(&window);
        after = new QPushButton("after", &window);
        for (QWidget* w : std::initializer_list<QWidget*>{before, first, second, after})
            layout->addWidget(w);
        window.show();
        // QApplication::focusWidget() is null while the window is inactive, and nearly all tests
        // send their keys there.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
    }

    void TearDown() override { SetBeepSink({}); }

    // Shows a blank field as "_" so that it cannot be mistaken for a 0 in the expected strings.
    QString Text(const CIPAddressCtrl* c) const {
        QStringList fields;
        for (int i = 0; i < 4; ++i)
            fields << (c->IsFieldBlank(i) ? QStringLiteral("_") : c->Field(i)->text());
        return fields.join('.');
    }
    static QWidget* Focus() { return QApplication::focusWidget(); }

    QDialog window;
    QPushButton* before = nullptr;
    CIPAddressCtrl* first = nullptr;
    CIPAddressCtrl* second = nullptr;
    QPushButton* after = nullptr;
    int beeps = 0;
};

struct TypingCase {
    const char* keys;
    const char* fields;  // "_" marks a blank field
    bool blank;
    // Blank fields count as 0 in the value: "10.1.2" gives 0x0A010200.
    uint32_t value;
};

TEST_F(AddressCtrlTest, TypingFillsTheFieldsAndMovesOn) {
    // A space moves on like a dot, a letter is dropped, and a number above 255 becomes 255. "010."
    // ends as "10": the leading zero goes and the value stays decimal.
    const TypingCase cases[] = {
        {"192.168.1.10", "192.168.1.10", false, 0xC0A8010A},
        {"10.1.2", "10.1.2._", false, 0x0A010200},
        {"300", "255._._._", false, 0xFF000000},
        {"1 2 3 4", "1.2.3.4", false, 0x01020304},
        {"..", "_._._._", true, 0},
        {"7x.8", "7.8._._", false, 0x07080000},
        {"010.", "10._._._", false, 0x0A000000},
    };
    for (const TypingCase& c : cases) {
        // Clears what the previous row typed; the focus may also have ended in any field, so it is
        // put back to the first.
        first->ClearAddress();
        first->SetFieldFocus(0);
        Type(c.keys);
        // Typing may have moved on: keys go to whichever field has the focus.
        EXPECT_EQ(Text(first), c.fields) << c.keys;
        EXPECT_EQ(first->IsBlank(), c.blank) << c.keys;
        EXPECT_EQ(first->GetAddress(), c.value) << c.keys;
    }
}

TEST_F(AddressCtrlTest, KeysCrossFieldBordersAndTabLeavesTheControl) {
    first->SetFieldFocus(0);
    Type("12");
    EXPECT_EQ(Focus(), first->Field(0));
    // The caret stands after "12", at the end of the field, so Right has nowhere to go inside it
    // and crosses to the next one.
    QTest::keyClick(Focus(), Qt::Key_Right);
    EXPECT_EQ(Focus(), first->Field(1));
    QTest::keyClick(Focus(), Qt::Key_Backspace);
    EXPECT_EQ(Focus(), first->Field(0));
    EXPECT_EQ(first->Field(0)->text(), "12");  // Backspace at a border deletes nothing
    QTest::keyClick(Focus(), Qt::Key_Period);
    QTest::keyClick(Focus(), Qt::Key_Left);
    EXPECT_EQ(Focus(), first->Field(0));

    // Moves to field 1 first, so that Tab is pressed in the middle of the control. It must go to
    // the next control and not to field 2.
    QTest::keyClick(Focus(), Qt::Key_Period);
    QTest::keyClick(Focus(), Qt::Key_Tab);
    EXPECT_EQ(Focus(), second->Field(0));
    QTest::keyClick(Focus(), Qt::Key_Tab);
    EXPECT_EQ(Focus(), after);
    QTest::keyClick(Focus(), Qt::Key_Backtab);
    // Going backwards also enters at field 0, not at the last field.
    EXPECT_EQ(Focus(), second->Field(0));
    QTest::keyClick(Focus(), Qt::Key_Backtab);
    EXPECT_EQ(Focus(), first->Field(0));
    QTest::keyClick(Focus(), Qt::Key_Backtab);
    EXPECT_EQ(Focus(), before);
}

TEST_F(AddressCtrlTest, IsOneTabStopBothWaysFromEveryField) {
    QSignalSpy changed(second, &CIPAddressCtrl::fieldChanged);
    for (int field = 0; field < 4; ++field) {
        for (bool back : {false, true}) {
            // Refilled for every round so that a leave has a number to report; the last check of
            // the test depends on it.
            second->SetAddress(0x0A010203);
            second->SetFieldFocus(field);
            QTest::keyClick(Focus(), back ? Qt::Key_Backtab : Qt::Key_Tab);
            EXPECT_EQ(Focus(), back ? first->Field(0) : static_cast<QWidget*>(after))
                << "field " << field << (back ? " Shift+Tab" : " Tab");
        }
    }
    // And back again from the first field: on to the stop before it.
    QTest::keyClick(Focus(), Qt::Key_Backtab);
    // The last round of the loop was a Shift+Tab, which left the focus in the first control, so
    // one more step back reaches the button.
    EXPECT_EQ(Focus(), before);
    // The move out is a leave of the field like any other.
    second->SetFieldFocus(2);
    // The rounds above and the move into field 2 may have sent notices already; just the one from
    // the next key is wanted.
    changed.clear();
    // Tab with the Shift modifier is the other form in which the key can arrive. The rounds above
    // sent Key_Backtab.
    QTest::keyClick(Focus(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Focus(), first->Field(0));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
}

TEST_F(AddressCtrlTest, FieldChangedOnEveryLeaveOfAFieldThatHoldsANumber) {
    QSignalSpy changed(first, &CIPAddressCtrl::fieldChanged);
    QSignalSpy entered(first, &CIPAddressCtrl::focusEntered);

    QTest::keyClick(Focus(), Qt::Key_Tab);  // into the blank control
    QTest::keyClick(Focus(), Qt::Key_Tab);  // and out of it, nothing typed
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(entered.count(), 1);

    // The second entry from outside, since the Tab before it left the control.
    first->SetFieldFocus(0);
    Type("10.1");                             // '.' leaves field 0
    QTest::keyClick(Focus(), Qt::Key_Right);  // leaves field 1 for the blank field 2
    QTest::keyClick(Focus(), Qt::Key_Right);  // field 2 is blank: no notice
    Type("400");                              // the last field notifies when it is full
    QTest::keyClick(Focus(), Qt::Key_Tab);    // and again when it is left
    EXPECT_EQ(entered.count(), 2);            // moves between its own fields are not entries

    std::vector<std::pair<int, int>> notices;
    for (const auto& args : changed)
        notices.emplace_back(args.at(0).toInt(), args.at(1).toInt());
    // Field 3 appears twice, once when its third digit fills it and once on Tab, so a receiver
    // must cope with a repeated notice. It reports 255 and not the typed 400, so the value is
    // limited before the signal goes out.
    EXPECT_EQ(notices, (std::vector<std::pair<int, int>>{{0, 10}, {1, 1}, {3, 255}, {3, 255}}));
    EXPECT_EQ(Text(first), "10.1._.255");
}

struct PasteCase {
    const char* name;
    uint32_t before;  // 0: blank
    int field;        // focused, its text selected
    const char* clipboard;
    const char* fields;
    int focusField;
    std::optional<int> prefix;  // told by prefixPasted
    bool beeps;                 // refused
};

// An address fills the control; anything else is refused whole with a beep, never typed
// key by key (the rest of "192.168.1.10/24" would run on into the last field).
TEST_F(AddressCtrlTest, PasteFillsTheControlWithAnAddressAndRefusesAnythingElse) {
    const PasteCase cases[] = {
        {"Address", 0, 0, "192.168.1.10", "192.168.1.10", 3, {}, false},
        {"AddressWithZeros", 0, 0, "10.0.0.1", "10.0.0.1", 3, {}, false},
        {"AddressIntoALaterField", 0x01020304, 2, "10.0.0.1", "10.0.0.1", 3, {}, false},
        {"AddressCopiedWithItsLine", 0, 1, " 172.16.0.5\n", "172.16.0.5", 3, {}, false},
        {"AddressAbove255", 0, 0, "300.1.1.1", "255.1.1.1", 3, {}, false},
        {"AddressWithPrefix", 0, 0, "192.168.1.10/24", "192.168.1.10", 3, 24, false},
        {"AddressWithPrefixIntoALaterField", 0x01020304, 1, "10.0.0.1/8\n", "10.0.0.1", 3, 8,
         false},
        {"Number", 0, 0, "192", "_._._._", 0, {}, true},
        {"NumberOverASelection", 0x0A010203, 1, "7", "10.1.2.3", 1, {}, true},
        {"PartOfAnAddress", 0, 0, "10.1", "_._._._", 0, {}, true},
        {"PrefixTooLong", 0, 0, "192.168.1.10/33", "_._._._", 0, {}, true},
        {"PrefixNoNumber", 0, 0, "192.168.1.10/", "_._._._", 0, {}, true},
        {"AddressAndPort", 0x0A010203, 3, "192.168.1.10:23", "10.1.2.3", 3, {}, true},
        {"Words", 0, 0, "abc", "_._._._", 0, {}, true},
        {"Empty", 0, 0, "", "_._._._", 0, {}, true},
    };
    // Both are paste shortcuts that a QLineEdit may handle itself, so the control has to catch
    // each of them before the text is inserted raw.
    const struct {
        const char* name;
        std::function<void(QWidget*)> paste;
    } ways[] = {
        {"Ctrl+V", [](QWidget* w) { QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Insert, Qt::ShiftModifier); }},
    };
    for (const auto& way : ways) {
        for (const PasteCase& c : cases) {
            first->ClearAddress();
            if (c.before)
                first->SetAddress(c.before);
            first->SetFieldFocus(c.field);
            QGuiApplication::clipboard()->setText(c.clipboard);
            // Created anew for each case, so its count covers this paste alone.
            QSignalSpy prefixes(first, &CIPAddressCtrl::prefixPasted);
            beeps = 0;
            way.paste(Focus());
            EXPECT_EQ(Text(first), c.fields) << way.name << " " << c.name;
            EXPECT_EQ(Focus(), first->Field(c.focusField)) << way.name << " " << c.name;
            EXPECT_EQ(beeps, c.beeps ? 1 : 0) << way.name << " " << c.name;
            // Stops the test on a wrong count, because the value is read from the first signal
            // below.
            ASSERT_EQ(prefixes.count(), c.prefix ? 1 : 0) << way.name << " " << c.name;
            if (c.prefix) {
                EXPECT_EQ(prefixes.at(0).at(0).toInt(), *c.prefix) << way.name << " " << c.name;
            }
        }
    }
}

TEST_F(AddressCtrlTest, DroppedTextIsPastedWhereItIsDropped) {
    const struct {
        uint32_t before;
        int field;  // where it is dropped, the focus being on the button before the control
        const char* text;
        const char* fields;
        int focusField;
        bool beeps;
    } cases[] = {
        {0x01020304, 2, "192.168.1.10", "192.168.1.10", 3, false},
        {0, 1, "10.0.0.1/8", "10.0.0.1", 3, false},
        {0x01020304, 1, "5", "1.2.3.4", 1, true},
    };
    for (const auto& c : cases) {
        first->ClearAddress();
        if (c.before)
            first->SetAddress(c.before);
        // With the focus outside the control, the drop itself has to bring it in. Even the refused
        // "5" moves it to the field it was dropped on.
        before->setFocus();
        beeps = 0;
        QLineEdit* target = first->Field(c.field);
        // The events keep just a pointer to the data, so it must outlive both of them. sendEvent
        // delivers at once, which makes objects on the stack good enough.
        QMimeData data;
        data.setText(c.text);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);  // makes the field the drop's target
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(Text(first), c.fields) << c.text;
        EXPECT_EQ(Focus(), first->Field(c.focusField)) << c.text;
        EXPECT_EQ(beeps, c.beeps ? 1 : 0) << c.text;
    }
}

TEST_F(AddressCtrlTest, APastedAddressNotifiesEveryFieldOnceAndNotWhatItReplaced) {
    QSignalSpy changed(first, &CIPAddressCtrl::fieldChanged);
    first->SetFieldFocus(0);
    // Leaves an unfinished 7 in field 0. The paste replaces it, and no notice {0, 7} may appear in
    // the list.
    Type("7");
    QGuiApplication::clipboard()->setText("10.0.0.1");
    QTest::keyClick(Focus(), Qt::Key_V, Qt::ControlModifier);
    std::vector<std::pair<int, int>> notices;
    for (const auto& args : changed)
        notices.emplace_back(args.at(0).toInt(), args.at(1).toInt());
    // Fields that became 0 are reported too, in order from left to right.
    EXPECT_EQ(notices, (std::vector<std::pair<int, int>>{{0, 10}, {1, 0}, {2, 0}, {3, 1}}));
    // Typing goes on at the end of the last field.
    Type("2");
    EXPECT_EQ(Text(first), "10.0.0.12");
}

TEST_F(AddressCtrlTest, SetAddressFillsEveryFieldWithoutANotice) {
    QSignalSpy changed(first, &CIPAddressCtrl::fieldChanged);
    first->SetAddress(0xAC100005);
    EXPECT_EQ(Text(first), "172.16.0.5");
    // A zero address fills the fields with "0"; ClearAddress is what makes the control blank.
    first->SetAddress(0);
    EXPECT_EQ(Text(first), "0.0.0.0");
    EXPECT_FALSE(first->IsBlank());
    first->ClearAddress();
    EXPECT_TRUE(first->IsBlank());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AddressCtrlTest, AWindowSwitchIsNoLeaveAndNoEntry) {
    QSignalSpy changed(first, &CIPAddressCtrl::fieldChanged);
    QSignalSpy entered(first, &CIPAddressCtrl::focusEntered);
    first->SetFieldFocus(0);
    // Field 0 now holds a number, so a window switch wrongly taken for a leave would send {0, 12}.
    Type("12");
    QWidget other;
    other.show();
    // Activation arrives asynchronously, so the test waits for it both ways; otherwise the focus
    // might not have moved yet when the counts are read.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(Focus(), first->Field(0));
    EXPECT_EQ(changed.count(), 0);
    // The one entry comes from SetFieldFocus above, not from the return to the window.
    EXPECT_EQ(entered.count(), 1);
}

TEST(MaskCtrl, ProposesTheClassMaskOnlyWhenBlank) {
    const struct {
        const char* name;
        std::optional<uint32_t> address;   // nothing: the address control is blank
        std::optional<uint32_t> mask;      // what the mask holds before it is entered
        std::optional<uint32_t> proposed;  // nothing: the mask stays as it was
    } cases[] = {
        {"ClassB", 0xAC100005, std::nullopt, 0xFFFF0000},
        {"ClassA", 0x0A000001, std::nullopt, 0xFF000000},
        {"ClassC", 0xC8010101, std::nullopt, 0xFFFFFF00},
        {"NoAddress", std::nullopt, std::nullopt, std::nullopt},
        {"Multicast", 0xE6010101, std::nullopt, std::nullopt},
        {"MaskKeptWhenSet", 0xAC100005, 0xFFFFFF80, std::nullopt},
        {"ZeroMaskIsNotBlank", 0x0A000001, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        CIPAddressCtrl address;
        CMaskIpCtrl mask;
        // A plain pointer to the control that the proposal is read from. The address is declared
        // first and so destroyed last, which keeps the pointer valid for the life of the mask.
        mask.m_pAddressCtrl = &address;
        if (c.address)
            address.SetAddress(*c.address);
        if (c.mask)
            mask.SetAddress(*c.mask);
        // Called directly in place of a real focus change, so these controls need no window.
        mask.OnFieldSetFocus();
        if (c.proposed) {
            EXPECT_EQ(mask.GetAddress(), *c.proposed) << c.name;
        } else {
            // Both checks are needed: an untouched blank mask and a mask of 0 read the same from
            // GetAddress, and IsBlank alone tells them apart.
            EXPECT_EQ(mask.IsBlank(), !c.mask) << c.name;
            EXPECT_EQ(mask.GetAddress(), c.mask.value_or(0)) << c.name;
        }
    }
}

}  // namespace
