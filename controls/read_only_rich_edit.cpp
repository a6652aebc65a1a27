#include "controls/read_only_rich_edit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

CReadOnlyRichEdit::CReadOnlyRichEdit(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    // Not a tab stop, and a swallowed click must not take the focus either; a double click
    // takes it (below) so that a word it selected goes away with the next focus change.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // A screen reader speaks the name whenever the view is met, so the name is the text's
    // title line; the text itself is read through the view's text interface.
    connect(this, &QTextEdit::textChanged, this,
            [this] { setAccessibleName(TitleLine(toPlainText())); });
}

QString CReadOnlyRichEdit::TitleLine(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return {};
}

void CReadOnlyRichEdit::SetBackgroundColor(COLORREF color) {
    QPalette pal = palette();
    SetRoleColor(pal, QPalette::Base, color);
    setPalette(pal);
}

void CReadOnlyRichEdit::SetTextColor(COLORREF color) {
    QPalette pal = palette();
    SetRoleColor(pal, QPalette::Text, color);
    setPalette(pal);
}

void CReadOnlyRichEdit::CollapseSelection() {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    cursor.clearSelection();
    setTextCursor(cursor);
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

std::optional<QAbstractSlider::SliderAction> CReadOnlyRichEdit::ScrollActionForKey(
    int key, Qt::KeyboardModifiers modifiers) {
    // The keypad's keys are the same keys.
    modifiers &= ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const bool plainOrCtrl = plain || modifiers == Qt::ControlModifier;
    switch (key) {
        case Qt::Key_Up:
            return plain ? std::optional(QAbstractSlider::SliderSingleStepSub) : std::nullopt;
        case Qt::Key_Down:
            return plain ? std::optional(QAbstractSlider::SliderSingleStepAdd) : std::nullopt;
        case Qt::Key_PageUp:
            return plain ? std::optional(QAbstractSlider::SliderPageStepSub) : std::nullopt;
        case Qt::Key_PageDown:
            return plain ? std::optional(QAbstractSlider::SliderPageStepAdd) : std::nullopt;
        case Qt::Key_Home:
            return plainOrCtrl ? std::optional(QAbstractSlider::SliderToMinimum) : std::nullopt;
        case Qt::Key_End:
            return plainOrCtrl ? std::optional(QAbstractSlider::SliderToMaximum) : std::nullopt;
        default:
            return std::nullopt;
    }
}

bool CReadOnlyRichEdit::ScrollByKey(const QKeyEvent* event) {
    const auto action = ScrollActionForKey(event->key(), event->modifiers());
    if (!action)
        return false;
    verticalScrollBar()->triggerAction(*action);
    return true;
}

bool CReadOnlyRichEdit::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton)
                return true;
            break;
        }
        case QEvent::MouseMove:
            // With the press swallowed a held button can only extend a selection.
            if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
                return true;
            break;
        case QEvent::MouseButtonDblClick: {
            bool handled = QTextEdit::viewportEvent(event);
            setFocus(Qt::MouseFocusReason);
            return handled;
        }
        default:
            break;
    }
    return QTextEdit::viewportEvent(event);
}

bool CReadOnlyRichEdit::PassesToDialog(const QKeyEvent* event) const {
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
    }
}

void CReadOnlyRichEdit::keyPressEvent(QKeyEvent* event) {
    CollapseSelection();
    if (PassesToDialog(event)) {
        event->ignore();
        return;
    }
    event->accept();
}

void CReadOnlyRichEdit::keyReleaseEvent(QKeyEvent* event) {
    CollapseSelection();
    if (PassesToDialog(event)) {
        event->ignore();
        return;
    }
    event->accept();
}

void CReadOnlyRichEdit::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    CollapseSelection();
}

void CReadOnlyRichEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The right button does nothing here, as any other click.
    event->accept();
}
