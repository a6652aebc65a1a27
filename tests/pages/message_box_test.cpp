/*
 * Exercises the real message box offscreen or on screen, from its size arithmetic and colours to
 * its closing, cursor and placement. Tests that build a CMessageDlg directly show it without a
 * modal run and inspect it at once. ShowMessage instead blocks until the box closes, so those
 * tests first start a timer that fires inside the modal loop, records what it sees and closes the
 * box; assertions follow once the call returns. The message sink and g_errorCaption are shared by
 * the whole process, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "base/settings.h"
#include "base/string_table.h"
#include "controls/skin_button.h"
#include "named_rows.h"
#include "pages/message_dlg.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "pages/wait_cursor.h"
#include "res/dialog_template.h"
#include "res/res_icon.h"

namespace {

QString Repeat(const QString& piece, int times) {
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// One text with the measurements expected for it. `bytes` counts code page 936 bytes, not QString
// characters: nineteen "確" make 38. `buttonX` goes negative once the box is narrower than the 70
// pixel button, as (38 - 70) / 2 = -16 shows.
struct WidthCase {
    const char* name;
    QString text;
    int bytes;
    int outerWidth;
    int buttonX;
};

using named_rows::PrintTo;

class MessageBoxWidth : public ::testing::TestWithParam<WidthCase> {};

// Checks the three size functions by themselves first, then a shown box against the same numbers,
// so a failure tells whether the arithmetic or the layout is off.
TEST_P(MessageBoxWidth, FollowsTheTextsByteLength) {
    const WidthCase& c = GetParam();
    EXPECT_EQ(MessageTextBytes(c.text), c.bytes);
    EXPECT_EQ(MessageBoxOuterWidth(c.bytes), c.outerWidth);
    EXPECT_EQ(MessageBoxButtonX(c.outerWidth), c.buttonX);

    CMessageDlg box(c.text, LoadResString(110));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.TextLabel()->text(), c.text);
    if (c.outerWidth > 60) {  // below that the window system's own minimum decides
        EXPECT_EQ(box.frameGeometry().width(), c.outerWidth);
        // The label keeps 8 pixels free on both sides, hence the 16 taken off the outer width.
        EXPECT_EQ(box.TextLabel()->geometry(), QRect(8, 10, c.outerWidth - 16, 30));
    }
    EXPECT_EQ(box.frameGeometry().height(), CMessageDlg::kOuterHeight);
    // The y position counts from the client height, not the outer height: 40 up from the bottom
    // with a 30 pixel button leaves 10 below it.
    EXPECT_EQ(box.Button()->geometry(), QRect(c.buttonX, box.height() - 40, 70, 30));
}

// The widths follow two rules that meet between 37 and 38 bytes, which is why both are listed. Up
// to 37 the rows fit 9.5 pixels a byte, rounded down: 37 gives 351. From 38 on they fit 8 a byte
// plus 20: 38 gives 324, so the longer text gets the narrower box. The button is centred with its
// 70 pixels: (351 - 70) / 2 gives 140.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageBoxWidth,
    ::testing::Values(
        WidthCase{"Entry120", LoadResString(120), 21, 199, 64},
        WidthCase{"Bytes37", Repeat("確", 18) + "a", 37, 351, 140},
        WidthCase{"Bytes38", Repeat("確", 19), 38, 324, 127},
        WidthCase{"Entry128", LoadResString(128), 54, 452, 191},
        WidthCase{"Entry134", LoadResString(134), 54, 452, 191},
        WidthCase{"FourBytes", LoadResString(110), 4, 38, -16},
        WidthCase{"Empty", QString(), 0, 0, -35},
        // Outside code page 936: each such character counts 2, and the text still shows.
        WidthCase{"Emoji", QString::fromUtf8("OK \xF0\x9F\x98\x80 確定"), 10, 95, 12},
        // Not even a character: it converts to "?" and counts 1.
        WidthCase{"LoneSurrogate", QString(QChar(0xD800)) + "ab", 3, 28, -21}),
    RowName);

class MessageBoxTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetSharedSettings(); }
    void TearDown() override {
        // A sink may capture locals of the test body by reference, so it must not stay installed
        // after the test.
        SetMessageSink({});
        ResetSharedSettings();
    }
};

TEST_F(MessageBoxTest, IsGreyWithBlackCentredTextTheIconAndAnAlertForScreenReaders) {
    // A button text colour of its own shows which slots the box sets and which it keeps.
    const QPalette appPalette = QApplication::palette();
    QPalette themed = appPalette;
    themed.setColor(QPalette::ButtonText, QColor(0x20, 0x40, 0x60));
    QApplication::setPalette(themed);
    // A destructor puts the application palette back even when an ASSERT leaves the test early.
    // The box is declared after it and so is destroyed first, while the themed palette is still in
    // force.
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{appPalette};

    CMessageDlg box(LoadResString(133), LoadResString(110));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage face = box.grab().toImage();
    // This pixel lies in the corner, outside the label that starts at (8, 10), so it shows the
    // box's own background.
    EXPECT_EQ(face.pixel(2, 2), qRgb(0xBE, 0xBE, 0xBE));
    EXPECT_EQ(box.TextLabel()->palette().color(QPalette::WindowText).rgb(), qRgb(0, 0, 0));
    EXPECT_TRUE(box.TextLabel()->alignment() & Qt::AlignHCenter);
    // Slot colours hold red in the low byte: the themed text colour 0x20, 0x40, 0x60 reads back as
    // 0x00604020 below. The grey has equal components, so the order does not show here.
    for (uint8_t slot : {0, 2, 4})
        EXPECT_EQ(box.Button()->SlotColor(slot), 0x00BEBEBEu) << int(slot);
    EXPECT_EQ(box.Button()->SlotColor(CSkinButton::SLOT_NORMAL_TEXT), 0x00000000u);
    EXPECT_EQ(box.Button()->SlotColor(CSkinButton::SLOT_HOT_TEXT), 0x00604020u);
    EXPECT_EQ(box.Button()->SlotColor(CSkinButton::SLOT_FOCUS_TEXT), 0x00604020u);
    EXPECT_EQ(box.Button()->text(), LoadResString(110));
    EXPECT_TRUE(box.Button()->isDefault());
    // QIcon has no equality operator, so both icons are rendered at the same size and compared as
    // images.
    EXPECT_EQ(box.windowIcon().pixmap(32).toImage(), LoadResIcon(128).pixmap(32).toImage());

    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(box.TextLabel());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(QAccessible::Name), LoadResString(133));
    // An alert, as Qt's own message boxes are, so that its text is spoken when it opens.
    QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(&box);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->role(), QAccessible::AlertMessage);
    EXPECT_EQ(whole->text(QAccessible::Name), "ERROR");
    EXPECT_EQ(whole->text(QAccessible::Description), LoadResString(133));
}

TEST_F(MessageBoxTest, CaptionIsErrorUntilTheFlagIsCleared) {
    EXPECT_EQ(CMessageDlg(LoadResString(133), LoadResString(110)).windowTitle(), "ERROR");
    // The flag has to change before the next box is constructed, because the title is read from a
    // fresh temporary each time.
    g_errorCaption = 0;
    EXPECT_EQ(CMessageDlg(LoadResString(140), LoadResString(110)).windowTitle(), "Toramo");
}

// Runs `act` on the box once it is the modal window, and closes it (as a failure) if it is
// still open after a few seconds, so a broken close path cannot hang the suite.
class BoxDriver {
  public:
    // Must be constructed before the blocking ShowMessage call, since the timer can then tick only
    // inside the box's modal loop. It must also outlive the box, whose finished signal writes into
    // this object. The clock starts here, so the time limit includes the wait for the box to open.
    explicit BoxDriver(std::function<void(CMessageDlg*)> act) : m_act(std::move(act)) {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }
    bool acted() const { return m_acted; }
    int result() const { return m_result; }
    QWidget* owner() const { return m_owner; }
    QRect frame() const { return m_frame; }

  private:
    void Poll() {
        auto* box = qobject_cast<CMessageDlg*>(QApplication::activeModalWidget());
        // Being modal is not enough: key events go to the focus widget, so the action waits until
        // the box is also the active window.
        if (!box || QApplication::activeWindow() != box)
            return;
        if (!m_acted) {
            // Set before the action runs, so that a tick delivered while it is running cannot
            // start it a second time.
            m_acted = true;
            m_owner = box->parentWidget();
            // Owner and frame are copied now because the tests read them after ShowMessage has
            // returned and the box is closed. The finished handler is connected before the action,
            // which may close the box immediately.
            m_frame = box->frameGeometry();
            QObject::connect(box, &QDialog::finished, [this](int r) { m_result = r; });
            m_act(box);
        } else if (m_clock.elapsed() > 5000) {
            ADD_FAILURE() << "the message box did not close";
            box->done(-2);
        }
    }

    std::function<void(CMessageDlg*)> m_act;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_acted = false;
    // Neither Rejected (0) nor Accepted (1), so a box that never finished cannot pass for one that
    // was closed.
    int m_result = -1;
    QPointer<QWidget> m_owner;
    QRect m_frame;
};

struct CloseCase {
    const char* name;
    std::function<void(CMessageDlg*)> close;
    int result;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MessageBoxCloses : public MessageBoxTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MessageBoxCloses, EndsTheModalRun) {
    BoxDriver driver([](CMessageDlg* box) {
        // The keyboard cases type into whichever widget has the focus, so they mean something only
        // if the box opened with the focus on its button.
        EXPECT_EQ(QApplication::focusWidget(), box->Button());
        GetParam().close(box);
    });
    ShowMessage(LoadResString(124), LoadResString(110));
    EXPECT_TRUE(driver.acted());
    EXPECT_EQ(driver.result(), GetParam().result);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MessageBoxCloses,
    ::testing::Values(
        CloseCase{
            "Return",
            [](CMessageDlg*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
            QDialog::Accepted},
        CloseCase{"Enter",
                  [](CMessageDlg*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter); },
                  QDialog::Accepted},
        CloseCase{
            "Escape",
            [](CMessageDlg*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
            QDialog::Rejected},
        CloseCase{"Button",
                  [](CMessageDlg* box) {
                      // Sent to the native window at the button's position rather than to the
                      // button itself, so Qt has to find the widget under the pointer as it does
                      // for a real click.
                      QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                                        box->Button()->geometry().center());
                  },
                  QDialog::Accepted},
        CloseCase{"CloseBox", [](CMessageDlg* box) { box->close(); }, QDialog::Rejected}),
    RowName);

// Any box that opens inside a wait: the arrow while it waits for the user, the wait cursor
// again once it has closed, as long as the wait goes on.
struct BoxKind {
    const char* name;
    // Has to block until the box is closed, because the test reads the recorded cursor right after
    // it returns.
    std::function<void()> show;
};

class BoxInsideAWait : public MessageBoxTest, public ::testing::WithParamInterface<BoxKind> {};

// BoxDriver recognises only CMessageDlg, so this test polls for any modal widget with its own
// timer and can cover the system box too.
TEST_P(BoxInsideAWait, ShowsTheArrowThenGivesTheWaitCursorBack) {
    auto shape = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::BitmapCursor;  // none: nothing overrides
    };
    WaitCursor wait;
    // Also serves as the marker that the box was handled: once it holds a shape, later ticks do
    // nothing.
    std::optional<Qt::CursorShape> whileOpen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || whileOpen)
            return;
        // Read before Escape is sent, since closing the box brings the wait cursor back.
        whileOpen = shape();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box,
                        Qt::Key_Escape);
    });
    closer.start(10);
    GetParam().show();
    ASSERT_TRUE(whileOpen);
    EXPECT_EQ(*whileOpen, Qt::ArrowCursor);
    EXPECT_EQ(shape(), Qt::WaitCursor);
    // Ends the wait while the object is still in scope, so that the check below can see that no
    // override is left behind.
    wait.Restore();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxInsideAWait,
    ::testing::Values(BoxKind{"Message",
                              [] { ShowMessage(LoadResString(135), LoadResString(110)); }},
                      BoxKind{"System",
                              [] {
                                  ShowSystemMessage({"Error", "System error,please try again!",
                                                     SystemMessageIcon::Error});
                              }}),
    RowName);

TEST_F(MessageBoxTest, IsOwnedByTheActiveWindowAndCentredOnIt) {
    QWidget page;
    page.setGeometry(40, 60, 500, 300);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    BoxDriver driver([](CMessageDlg* box) { box->accept(); });
    ShowMessage(LoadResString(120), LoadResString(110));
    ASSERT_TRUE(driver.acted());
    EXPECT_EQ(driver.owner(), &page);
    const QPoint offset = driver.frame().center() - page.frameGeometry().center();
    // Integer centres round, so a distance of 2 leaves room for one pixel on each axis.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

TEST_F(MessageBoxTest, WithoutAVisibleOwnerCentresOnTheScreen) {
    QWidget page;
    page.setGeometry(0, 0, 200, 200);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.hide();  // as the apply page does before its last message
    BoxDriver driver([](CMessageDlg* box) { box->accept(); });
    ShowMessage(LoadResString(140), LoadResString(110));
    // The driver's owner starts out null, so the null check below proves something only after the
    // box was really seen.
    ASSERT_TRUE(driver.acted());
    EXPECT_EQ(driver.owner(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = driver.frame().center() - screen.center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

TEST_F(MessageBoxTest, SinkReceivesCaptionTextAndButtonInsteadOfTheBox) {
    std::vector<ShownMessage> shown;
    // With a sink installed no modal loop runs, so this test needs no driver. The flag is cleared
    // between the two calls to show that the caption is chosen per message.
    SetMessageSink([&](const ShownMessage& m) { shown.push_back(m); });
    ShowMessage(LoadResString(121), LoadResString(110));
    g_errorCaption = 0;
    ShowMessage(LoadResString(140), LoadResString(110));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "ERROR");
    EXPECT_EQ(shown[0].text, LoadResString(121));
    EXPECT_EQ(shown[0].button, LoadResString(110));
    EXPECT_EQ(shown[1].caption, "Toramo");
}

}  // namespace
