// Tells, before Qt starts, why no window could be shown, without leaving a trace on the
// display: an X server that resets when its last client leaves would reset between a check
// that connected and disconnected and Qt's own connection, so the check's connection stays
// open until Qt has made its own.
#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

// Where the wizard will be shown, from QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY.
enum class DisplayKind {
    X11,      // the xcb platform, chosen or Qt's default
    Wayland,  // the wayland platform, chosen, or the only display the session names
    Other,    // another platform plugin (offscreen, vnc...), which reports for itself
};
DisplayKind ChooseDisplay(const std::string& platform, const std::string& display,
                          const std::string& waylandDisplay);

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
    // connection; Wayland: no compositor socket, or no Qt plugin for it); nothing when the
    // start may go ahead. A session that names only a Wayland compositor gets
    // QT_QPA_PLATFORM=wayland, so that Qt does not try X11 first. An X11 connection made
    // here stays open until Release.
    std::optional<std::string> Problem();

    // Closes the check's own connection: to be called once the application object exists.
    void Release();

  private:
    xcb_connection_t* m_x = nullptr;
};
