// The agreement view: a rich text box that is only read. The scroll bar and the mouse wheel
// scroll it; single clicks, drags and key presses inside it do nothing, and no selection
// survives a key press or the loss of the focus. A double click keeps its usual meaning.
//
// Tab, Shift+Tab, Esc and Enter still reach the dialog, so the keyboard never gets stuck
// inside the view.
#pragma once

#include <QTextEdit>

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

  protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool PassesToDialog(const QKeyEvent* event) const;
};
