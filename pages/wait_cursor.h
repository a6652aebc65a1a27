// The wait cursor over the whole application while the channel blocks the user-interface
// thread; the change reaches the display at once, without running the event loop. Qt keeps an
// override cursor until it is taken back, so it goes when the wait is over however it ended.
#pragma once

#include <QGuiApplication>

class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void Restore() {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

  private:
    bool m_active = true;
};
