// The agreement view: a rich text box that is only read. The scroll bar and the mouse wheel
// scroll it; single clicks, drags and key presses inside it do nothing, and no selection
// survives a key press or the loss of the focus. A double click keeps its usual meaning.
//
// Tab, Shift+Tab, Esc and Enter still reach the dialog, so the keyboard never gets stuck
// inside the view. The page reads the view from the keyboard through ScrollByKey while the
// focus stays on its buttons.
#pragma once

#include <QAbstractSlider>
#include <QTextEdit>
#include <optional>

#include "controls/colorref.h"

class CReadOnlyRichEdit : public QTextEdit {
    Q_OBJECT

  public:
    explicit CReadOnlyRichEdit(QWidget* parent = nullptr);

    // The colour behind the text and the colour of the text (0x00BBGGRR). A page that forces
    // one forces the other too, or a desktop theme may pair its own text colour with it.
    void SetBackgroundColor(COLORREF color);
    void SetTextColor(COLORREF color);

    // The first line of `text` that holds more than blanks, without its blanks: the view's
    // accessible name.
    static QString TitleLine(const QString& text);

    // Leaves no text selected, without scrolling the view.
    void CollapseSelection();

    // The scroll bar's move for a reading key of the page around the view: Up and Down a
    // line, PageUp and PageDown a page, Home and End (also with Ctrl) to the top and the
    // bottom. Nothing for any other key.
    static std::optional<QAbstractSlider::SliderAction> ScrollActionForKey(
        int key, Qt::KeyboardModifiers modifiers);
    // Scrolls as ScrollActionForKey says; false (nothing done) for other keys. The keys
    // sent to the view itself still move nothing (see keyPressEvent).
    bool ScrollByKey(const QKeyEvent* event);

  protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool PassesToDialog(const QKeyEvent* event) const;
};
