#include "app/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace {

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::optional<std::string> DisplayProblem() {
    std::string_view platform = Env("QT_QPA_PLATFORM");
    // Another platform plugin (offscreen, wayland, vnc...) reports for itself.
    if (!platform.empty() && platform.substr(0, 3) != "xcb")
        return std::nullopt;
    if (platform.empty() && !Env("WAYLAND_DISPLAY").empty() && Env("DISPLAY").empty())
        return std::nullopt;
    if (Env("DISPLAY").empty())
        return "no display: DISPLAY is not set (start the wizard from a desktop session)";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (failed)
        return "cannot open display " + std::string(Env("DISPLAY")) +
               " (is the X server running and may this user connect?)";
    return std::nullopt;
}
