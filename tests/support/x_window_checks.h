// What a window manager and the X server ask of a client's window, asked by a test over a
// connection of its own: the window manager's ping, its close box, and another window passing
// over the client's (the exposed area is the client's to paint again).
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class XWindowChecks {
  public:
    // A connection to `display` (":N"); Ok() tells whether it stands.
    explicit XWindowChecks(const std::string& display);
    ~XWindowChecks();
    XWindowChecks(const XWindowChecks&) = delete;
    XWindowChecks& operator=(const XWindowChecks&) = delete;

    bool Ok() const { return m_c && !xcb_connection_has_error(m_c); }

    // Sends `window` the window manager's _NET_WM_PING (EWMH) and waits for the client's
    // answer on the root window; true when it came within `patience`.
    bool Ping(xcb_window_t window, std::chrono::milliseconds patience);

    // The window manager's close box: WM_DELETE_WINDOW to `window`.
    void RequestClose(xcb_window_t window);

    // Puts a window of colour `rgb` over `area` (root coordinates) and takes it away again,
    // once the server shows it. False when it never showed.
    bool CoverAndUncover(const ScreenRect& area, uint32_t rgb);

    // The screen's pixels in `area`, row by row, as 0xRRGGBB.
    std::vector<uint32_t> Pixels(const ScreenRect& area);

  private:
    xcb_atom_t Atom(const char* name);

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    uint32_t m_pingSerial = 0;
};
