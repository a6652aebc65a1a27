// Tells, before Qt starts, why no window could be shown, without leaving a trace on the
// display: an X server that resets when its last client leaves would reset between a check
// that connected and disconnected and Qt's own connection, so the check's connection stays
// open until Qt has made its own.
#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

// Where the wizard will be shown, from QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY. A
// session that has both a compositor and Xwayland gets Wayland when the compositor frames
// windows itself (`compositorFramesWindows`), else X11: there the window manager frames the
// fixed-size pages, so that they offer no maximise and show their whole caption, where the
// toolkit's own Wayland frame (Qt 6.4) offers maximise on every window and cuts the narrow
// apply page's caption.
enum class DisplayKind {
    X11,      // the xcb platform, chosen, Qt's default, or Xwayland as above
    Wayland,  // the wayland platform, chosen, the only display, or a framing compositor's
    Other,    // another platform plugin (offscreen, vnc...), which reports for itself
};
DisplayKind ChooseDisplay(const std::string& platform, const std::string& display,
                          const std::string& waylandDisplay, bool compositorFramesWindows);

// The compositor's socket for WAYLAND_DISPLAY: a path as it is, a name inside the runtime
// directory ("wayland-0" when the name is empty). Nothing without a runtime directory.
std::optional<std::string> WaylandSocketPath(const std::string& waylandDisplay,
                                             const std::string& runtimeDir);

class DisplayCheck {
  public:
    DisplayCheck() = default;
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // A one-line reason when the display cannot be reached (X11: DISPLAY unset, or no
    // connection; Wayland: no compositor socket, a compositor that does not answer, or no
    // Qt plugin for it); nothing when the start may go ahead. The display chosen is written
    // into QT_QPA_PLATFORM when the session left the choice to Qt (Qt would otherwise try
    // X11 first in a Wayland-only session, or take Wayland in a session that has both), and
    // a compositor without a seat gets the client-side input context (InputMethodModuleFor).
    // An X11 connection made here stays open until Release.
    std::optional<std::string> Problem();

    // Closes the check's own connection: to be called once the application object exists.
    void Release();

  private:
    xcb_connection_t* m_x = nullptr;
};
