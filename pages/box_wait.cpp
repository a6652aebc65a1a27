/*
 * Brackets a modal box: the constructor settles the owner and covers an override cursor with the
 * arrow, and the destructor undoes the cursor and activates the owner.
 */
#include "pages/box_wait.h"

#include <QApplication>

QWidget* BoxWait::CurrentOwner() {
    QWidget* owner = QApplication::activeWindow();
    if (!owner)
        owner = QApplication::activeModalWidget();
    return owner && owner->isVisible() ? owner : nullptr;
}

BoxWait::BoxWait(QWidget* owner) : m_owner(owner ? owner : CurrentOwner()) {
    if (QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        m_arrowPushed = true;
    }
}

BoxWait::~BoxWait() {
    // Override cursors form a stack, so this pops just the arrow pushed above.
    if (m_arrowPushed)
        QGuiApplication::restoreOverrideCursor();
    if (m_owner && m_owner->isVisible())
        m_owner->activateWindow();
}
