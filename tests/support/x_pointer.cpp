/*
 * Warps the pointer over an Xlib connection of its own and copies the server's cursor image into a
 * plain value that outlives Xlib's buffer.
 */
#include "x_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

std::unique_ptr<ServerPointer> ServerPointer::Open(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    return d ? std::unique_ptr<ServerPointer>(new ServerPointer(d)) : nullptr;
}

ServerPointer::~ServerPointer() {
    XCloseDisplay(static_cast<Display*>(m_display));
}

CursorLook ServerPointer::MoveTo(int x, int y) {
    auto* d = static_cast<Display*>(m_display);
    // With None as the source window the move is unconditional, and x and y count from the root
    // window's corner.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);  // the move is done before the cursor is read on the same connection
    CursorLook look;
    // Without an image the look stays 0x0 with no pixels.
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
        look.width = image->width;
        look.height = image->height;
        look.xhot = image->xhot;
        look.yhot = image->yhot;
        look.pixels.assign(image->pixels, image->pixels + image->width * image->height);
        XFree(image);
    }
    return look;
}
