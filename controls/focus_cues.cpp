/*
 * Keeps Qt's keyboard-focus mark on a window in step with the user's last input. An event filter
 * on the application object remembers whether a key or a mouse button came last, clears the mark
 * on the window a press lands in and sets it on a window shown after a key. ShowsFocusCue reads
 * that mark straight from the window, so painting code holds no cue state of its own.
 */
#include "controls/focus_cues.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

// Qt sets the window's mark for a keyboard move of the focus but never clears it, and a new
// window starts without it whatever the user last did.
class InputWatch : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                m_lastInputWasKeyboard = true;
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                m_lastInputWasKeyboard = false;
                if (auto* widget = qobject_cast<QWidget*>(watched))
                    SetCue(widget->window(), false);
                break;
            case QEvent::Show:
                if (auto* widget = qobject_cast<QWidget*>(watched);
                    widget && widget->isWindow() && m_lastInputWasKeyboard)
                    SetCue(widget, true);
                break;
            default:
                break;
        }
        // Watching only: false lets the event go on to its receiver.
        return false;
    }

  private:
    static void SetCue(QWidget* window, bool shown) {
        if (window->testAttribute(Qt::WA_KeyboardFocusChange) == shown)
            return;
        window->setAttribute(Qt::WA_KeyboardFocusChange, shown);
        // Setting the attribute repaints nothing by itself, so the widget that draws the cue is
        // asked to redraw.
        if (QWidget* focus = window->focusWidget())
            focus->update();
    }

    bool m_lastInputWasKeyboard = false;
};

}  // namespace

bool ShowsFocusCue(const QWidget* widget) {
    return widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void FollowFocusCues() {
    // The initialiser runs on the first call alone, so later calls add no second filter. The
    // application object must exist by then; as parent it also deletes the watch.
    static InputWatch* watch = [] {
        auto* w = new InputWatch;
        w->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(w);
        return w;
    }();
    (void)watch;
}
