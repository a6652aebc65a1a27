/*
 * Swaps a keep-alive callback into the channel for the lifetime of one object. Each call of that
 * callback puts the object on the application as an event filter, runs one processEvents pass and
 * takes the filter off again. During the pass the filter drops the event types on a fixed list and
 * lets the others go on to their receivers. Nested objects must end in reverse order of creation,
 * since each puts back the callback it found.
 */
#include "pages/windows_kept_alive.h"

#include <QCoreApplication>

// A type missing from this list is delivered during the wait, so a further kind of input has to be
// added here.
bool IsUserInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::TabletEnterProximity:
        case QEvent::TabletLeaveProximity:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
        case QEvent::GestureOverride:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
        case QEvent::QueryWhatsThis:
            return true;
        default:
            return false;
    }
}

// The callback holds a bare `this`; the destructor must replace it before the object is gone.
WindowsKeptAlive::WindowsKeptAlive() : m_previous(SetChannelKeepAlive([this] { KeepAlive(); })) {}

WindowsKeptAlive::~WindowsKeptAlive() {
    SetChannelKeepAlive(std::move(m_previous));
}

void WindowsKeptAlive::KeepAlive() {
    // Only for this turn: a message box that a page shows after the wait takes input as ever.
    QCoreApplication::instance()->installEventFilter(this);
    // ExcludeUserInputEvents would only postpone input until a later pass; here it has to reach
    // the filter to be dropped.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers |
                                    QEventLoop::ExcludeSocketNotifiers);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool WindowsKeptAlive::eventFilter(QObject*, QEvent* event) {
    if (!IsUserInputEvent(event->type()))
        return false;
    // Taken, so that Qt offers it nowhere else (a key as a shortcut, a press as a context
    // menu).
    event->accept();
    return true;
}
