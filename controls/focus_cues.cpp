#include "controls/focus_cues.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

// Qt sets the window's mark for a keyboard move of the focus but never clears it.
class MousePressWatch : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        QWidget* window = widget->window();
        if (window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            window->setAttribute(Qt::WA_KeyboardFocusChange, false);
            if (QWidget* focus = window->focusWidget())
                focus->update();
        }
        return false;
    }
};

}  // namespace

bool ShowsFocusCue(const QWidget* widget) {
    return widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void HideFocusCuesOnMousePress() {
    static MousePressWatch* watch = [] {
        auto* w = new MousePressWatch;
        w->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(w);
        return w;
    }();
    (void)watch;
}
