/*
 * Checks a text view that can be read and scrolled but does not respond to the usual editing
 * input. The fixture puts the view, scrolled to its middle, beside a focused button, and each
 * input case then compares selection, caret, scroll value, focus and text with what they were
 * before. Further tests cover what still works: a double click that selects, Tab and Escape that
 * reach the dialog, the scroll bar, the wheel and the accessible text. Mouse events are sent to
 * the window, so Qt itself picks the widget that receives them.
 */
#include "controls/read_only_rich_edit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "base/string_table.h"
#include "controls/skin_button.h"
#include "named_rows.h"

namespace {

// The agreement in a view too small for it, next to a button that holds the focus.
class ReadOnlyViewTest : public ::testing::Test {
  public:
    void SetUp() override {
        dialog.resize(320, 220);
        button = new CSkinButton(&dialog);
        button->setGeometry(10, 180, 80, 30);
        view = new CReadOnlyRichEdit(&dialog);
        view->setGeometry(10, 10, 300, 160);
        view->setPlainText(LoadAgreementText());
        dialog.show();
        dialog.activateWindow();
        // Keyboard focus needs an active window, so the wait comes before setFocus and before any
        // test reads the focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        button->setFocus();
        QScrollBar* bar = view->verticalScrollBar();
        // Without a scroll range, the checks for an unchanged scroll value would pass whatever the
        // view did. Starting in the middle leaves room to move both ways.
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum() / 2);
    }

    QWindow* window() { return dialog.windowHandle(); }
    // A point on the text, in window coordinates.
    QPoint OnText(int dx = 0, int dy = 0) {
        // The dialog is the top-level widget, so its coordinates are also the window's. The
        // viewport's own offset inside the dialog is added by mapTo.
        return view->viewport()->mapTo(&dialog, QPoint(60 + dx, 40 + dy));
    }
    // Selects text near the top while the view shows the middle of the agreement.
    void SelectSomething() {
        QScrollBar* bar = view->verticalScrollBar();
        // Setting a cursor makes a text edit scroll to it, so the scroll value is saved here and
        // put back afterwards. The selection runs from anchor 40 to position 60, which is twenty
        // characters.
        const int scroll = bar->value();
        QTextCursor c = view->textCursor();
        c.setPosition(40);
        c.setPosition(60, QTextCursor::KeepAnchor);
        view->setTextCursor(c);
        bar->setValue(scroll);
        // A failed ASSERT ends this helper but not the test that called it.
        ASSERT_TRUE(view->textCursor().hasSelection());
    }

    QDialog dialog;
    CSkinButton* button = nullptr;
    CReadOnlyRichEdit* view = nullptr;
};

struct InputCase {
    const char* name;
    bool keyboard;  // the view has the focus first
    // Gets the fixture itself; its members are public so that these lambdas can reach the view and
    // the window.
    std::function<void(ReadOnlyViewTest&)> act;
};

using named_rows::PrintTo;

class ReadOnlyViewInput : public ReadOnlyViewTest,
                          public ::testing::WithParamInterface<InputCase> {};

TEST_P(ReadOnlyViewInput, SelectsNothingAndMovesNothing) {
    if (GetParam().keyboard)
        view->setFocus();
    // Read after the optional setFocus, so this is the button in the mouse cases and the view in
    // the keyboard ones. A click that took the focus would show up in the comparison below.
    QWidget* focus = QApplication::focusWidget();
    const int scroll = view->verticalScrollBar()->value();
    const int caret = view->textCursor().position();

    GetParam().act(*this);

    EXPECT_FALSE(view->textCursor().hasSelection());
    // A plain click in a text edit moves the caret without selecting anything, so an empty
    // selection alone would not prove that the click was ignored.
    EXPECT_EQ(view->textCursor().position(), caret);
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(QApplication::focusWidget(), focus);
    EXPECT_EQ(view->toPlainText(), LoadAgreementText());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadOnlyViewInput,
    ::testing::Values(
        InputCase{"Click", false,
                  [](ReadOnlyViewTest& t) {
                      QTest::mouseClick(t.window(), Qt::LeftButton, {}, t.OnText());
                  }},
        InputCase{"RightClick", false,
                  [](ReadOnlyViewTest& t) {
                      QTest::mouseClick(t.window(), Qt::RightButton, {}, t.OnText());
                  }},
        InputCase{"Drag", false,
                  [](ReadOnlyViewTest& t) {
                      QTest::mousePress(t.window(), Qt::LeftButton, {}, t.OnText());
                      QTest::mouseMove(t.window(), t.OnText(40, 10));
                      QTest::mouseMove(t.window(), t.OnText(120, 60));
                      QTest::mouseRelease(t.window(), Qt::LeftButton, {}, t.OnText(120, 60));
                  }},
        InputCase{"ShiftClick", false,
                  [](ReadOnlyViewTest& t) {
                      // The first click would place an anchor, and the second, with Shift, would
                      // extend a selection from it.
                      QTest::mouseClick(t.window(), Qt::LeftButton, {}, t.OnText());
                      QTest::mouseClick(t.window(), Qt::LeftButton, Qt::ShiftModifier,
                                        t.OnText(100, 50));
                  }},
        InputCase{"ArrowKeys", true,
                  [](ReadOnlyViewTest& t) {
                      // The moves do not cancel out: two down, one right and one up would leave a
                      // working caret one line lower and one character further on.
                      for (auto key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up})
                          QTest::keyClick(t.view, key);
                  }},
        InputCase{"PageDown", true,
                  [](ReadOnlyViewTest& t) { QTest::keyClick(t.view, Qt::Key_PageDown); }},
        InputCase{
            "CtrlEnd", true,
            [](ReadOnlyViewTest& t) { QTest::keyClick(t.view, Qt::Key_End, Qt::ControlModifier); }},
        InputCase{
            "ShiftDown", true,
            [](ReadOnlyViewTest& t) { QTest::keyClick(t.view, Qt::Key_Down, Qt::ShiftModifier); }},
        InputCase{
            "SelectAll", true,
            [](ReadOnlyViewTest& t) { QTest::keyClick(t.view, Qt::Key_A, Qt::ControlModifier); }}),
    RowName);

TEST_F(ReadOnlyViewTest, KeyPressAndFocusLossClearTheSelectionWithoutScrolling) {
    view->setFocus();
    SelectSomething();
    const int scroll = view->verticalScrollBar()->value();
    // Press and release are sent apart, so the checks show that the press alone clears the
    // selection.
    QTest::keyPress(view, Qt::Key_Down);
    EXPECT_FALSE(view->textCursor().hasSelection());
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
    QTest::keyRelease(view, Qt::Key_Down);

    // The helper restores the scroll value, so the one read above also serves for the loss of
    // focus.
    SelectSomething();
    button->setFocus();
    EXPECT_FALSE(view->textCursor().hasSelection());
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
}

TEST_F(ReadOnlyViewTest, DoubleClickKeepsItsMeaningAndTabLeavesTheView) {
    QTest::mouseDClick(window(), Qt::LeftButton, {}, OnText());
    // Kept as text, so that the comparison after the drag notices a selection that grew, shrank or
    // moved.
    const QString word = view->textCursor().selectedText();
    EXPECT_FALSE(word.isEmpty());
    EXPECT_TRUE(view->hasFocus());
    // A later drag does not grow what the double click selected.
    QTest::mousePress(window(), Qt::LeftButton, {}, OnText(0, 20));
    QTest::mouseMove(window(), OnText(80, 60));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, OnText(80, 60));
    EXPECT_EQ(view->textCursor().selectedText(), word);
    // The key goes to the view, which has to let it move the focus on; losing the focus then
    // clears the selected word.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
    EXPECT_FALSE(view->textCursor().hasSelection());
}

TEST_F(ReadOnlyViewTest, EscapeStillReachesTheDialog) {
    view->setFocus();
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // A dialog rejects on Escape when the focused child leaves the key unhandled, so the view must
    // not accept it.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

TEST_F(ReadOnlyViewTest, ScrollBarAndWheelScroll) {
    QScrollBar* bar = view->verticalScrollBar();
    const int before = bar->value();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(bar->value(), before);
    const int afterPage = bar->value();
    // An angle delta of -120 is one wheel notch towards the user, which scrolls down. The text
    // must leave room below the page step just made, or the value could not rise again.
    QWheelEvent wheel(QPointF(60, 40), view->viewport()->mapToGlobal(QPointF(60, 40)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_GT(bar->value(), afterPage);
}

TEST_F(ReadOnlyViewTest, ShowsTheWholeAgreementOnWhiteNamedAfterItsTitleLine) {
    view->SetBackgroundColor(0x00FFFFFF);
    EXPECT_EQ(view->toPlainText(), LoadAgreementText());
    const QImage shot = view->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(shot.width() - 3, shot.height() - 3), qRgb(255, 255, 255));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(iface);
    // A short name, the agreement's title line; the text itself through the text interface.
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8("最終使用者授權協議"));
    ASSERT_TRUE(iface->textInterface());
    const int length = iface->textInterface()->characterCount();
    EXPECT_EQ(iface->textInterface()->text(0, length), LoadAgreementText());
    EXPECT_TRUE(view->isReadOnly());
    // Tab does not stop at the view; the tests focus it by code or by a click.
    EXPECT_FALSE(view->focusPolicy() & Qt::TabFocus);
}

}  // namespace
