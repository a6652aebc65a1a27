// What every modal box of the wizard does around its wait for the user, whichever kind of box
// it is:
// - While it waits, the pointer shows the arrow everywhere: an override wait cursor of the
//   blocked page would otherwise cover the box too. When the box closes the arrow goes, so a
//   wait that goes on shows its wait cursor again.
// - When it closes, its owner page is activated again. A window manager does that by itself;
//   a bare X server activates nothing, and the focus the page then gives one of its fields
//   would go nowhere.
#pragma once

#include <QPointer>
#include <QWidget>

class BoxWait {
  public:
    // `owner` is the window the box belongs to; without one, the modal page that is running.
    explicit BoxWait(QWidget* owner);
    ~BoxWait();
    BoxWait(const BoxWait&) = delete;
    BoxWait& operator=(const BoxWait&) = delete;

    // The window a box opened now belongs to: the active one, or where the platform has no
    // active window, the modal page that is running. Null when that window is hidden.
    static QWidget* CurrentOwner();

  private:
    QPointer<QWidget> m_owner;
    bool m_arrowPushed = false;
};
