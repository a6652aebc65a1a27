// The wizard's windows while the command channel waits for the device on the user-interface
// thread (up to 10 s at the agreement page, minutes at the apply page). Without this, nothing
// repaints and the window manager's ping goes unanswered, so a desktop offers to kill the
// wizard half-way through a configuration. While it lives, the channel's keep-alive runs the
// window system's side of the event loop, and decides what each kind of event may do:
//
// - window system events (expose and paint, configure, activation, the window manager's
//   _NET_WM_PING and the compositor's ping) are handled as usual;
// - user input (keys, clicks, pointer moves and hovering, the wheel, touch, drag and drop,
//   input method text) is swallowed: dropped, never replayed later, as the pages take no
//   input while they wait;
// - timers do not fire: they are where Qt and the widgets start things of their own (a
//   button's animated click, key autorepeat, tooltips), and none is needed for painting or
//   answering the window system; an overdue timer fires once the wait is over;
// - socket notifiers stay quiet, so that nothing but the wait reads a socket of the main
//   thread;
// - posted events are delivered: the widgets' update and layout requests, the platform's own
//   queued work (Wayland's event dispatch arrives that way) and accessibility queries, so
//   that a screen reader can still read the page. What a posted call may start is limited by
//   the page instead: a page whose action runs refuses to start another one and holds a
//   close request until its action is over (CWizardPage::RunChannelAction).
//
// Foreign GLib sources (a platform theme's own) run as they would in any event loop.
#pragma once

#include <QEvent>
#include <QObject>

#include "channel/channel_keep_alive.h"

// True for the event types that are a user's input, swallowed while the channel waits.
bool IsUserInputEvent(QEvent::Type type);

// Installs the keep-alive for as long as it lives, and puts the one it replaced back after.
class WindowsKeptAlive : public QObject {
  public:
    WindowsKeptAlive();
    ~WindowsKeptAlive() override;
    WindowsKeptAlive(const WindowsKeptAlive&) = delete;
    WindowsKeptAlive& operator=(const WindowsKeptAlive&) = delete;

    // One turn of the window system's side of the event loop, input swallowed.
    void KeepAlive();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ChannelKeepAlive m_previous;
};
