// The pointer of an X server as the server draws it, through the XFIXES extension. Kept apart
// from Qt code: Xlib's macros (Bool, Status, None) collide with Qt's names.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct CursorLook {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const CursorLook&) const = default;
};

inline void PrintTo(const CursorLook& look, std::ostream* os) {
    *os << look.width << "x" << look.height << " hot spot " << look.xhot << "," << look.yhot;
}

class ServerPointer {
  public:
    // Null when the display cannot be opened.
    static std::unique_ptr<ServerPointer> Open(const std::string& display);
    ~ServerPointer();

    // Moves the pointer to the screen point (x, y) and returns what it shows there.
    CursorLook MoveTo(int x, int y);

  private:
    explicit ServerPointer(void* display) : m_display(display) {}
    void* m_display;
};
