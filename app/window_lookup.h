// Finds another program's top-level window by its window class and brings it forward.
#pragma once

#include <string>

// On X11: the first top-level window whose WM_CLASS class is `className` is mapped,
// restored from minimised or maximised state, raised and activated (through the window
// manager's active-window request). On other display systems nothing is found. True when a
// window was found.
bool ActivateWindowOfClass(const std::string& className);

// The X11 part of the above on the display named `display` (nullptr: $DISPLAY).
bool ActivateX11WindowOfClass(const char* display, const std::string& className);
