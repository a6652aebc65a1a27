/*
 * Decides between X11 and Wayland from the environment and tests that the chosen display can be
 * reached before the application object is built. Problem reads the variables, lets ChooseDisplay
 * pick, then either runs the Wayland checks or opens an X connection that m_x keeps. On the way it
 * may write QT_QPA_PLATFORM and QT_IM_MODULE, so it has to run before Qt reads them. Release comes
 * after Qt has connected; the destructor calls it too, for starts that end early.
 */
#include "app/display_check.h"

#include "app/wayland_compositor.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Qt aborts the process when the platform it was told to use has no plugin, so that is
// asked first: the plugin folders Qt will search.
bool HasWaylandPlugin() {
    for (const QString& dir : QCoreApplication::libraryPaths()) {
        for (const char* plugin : {"libqwayland-generic.so", "libqwayland-egl.so"})
            if (QFileInfo::exists(dir + "/platforms/" + plugin))
                return true;
    }
    return false;
}

// The tests run from the outside in: runtime directory, socket, plugin. The first that fails gives
// the message.
std::optional<std::string> WaylandProblem() {
    const std::string name = Env("WAYLAND_DISPLAY");
    std::optional<std::string> socket = WaylandSocketPath(name, Env("XDG_RUNTIME_DIR"));
    // The messages name the display that was tried: an empty WAYLAND_DISPLAY means wayland-0, as
    // in WaylandSocketPath.
    const std::string shown = name.empty() ? std::string("wayland-0") : name;
    if (!socket)
        return "cannot reach Wayland display " + shown + ": XDG_RUNTIME_DIR is not set";
    if (!IsSocket(*socket))
        return "cannot reach Wayland display " + shown + " (no compositor socket " + *socket + ")";
    if (!HasWaylandPlugin())
        return "cannot show the wizard on Wayland: Qt's Wayland platform plugin is not "
               "installed (Debian package qt6-wayland)";
    return std::nullopt;
}

}  // namespace

DisplayKind ChooseDisplay(const std::string& platform, const std::string& display,
                          const std::string& waylandDisplay, bool compositorFramesWindows) {
    // Prefix tests, because the variable may carry more than the bare name: "wayland-egl" counts
    // as Wayland. A platform that is set decides before either display variable is looked at.
    if (platform.rfind("xcb", 0) == 0)
        return DisplayKind::X11;
    if (platform.rfind("wayland", 0) == 0)
        return DisplayKind::Wayland;
    if (!platform.empty())
        return DisplayKind::Other;
    if (!waylandDisplay.empty() && (display.empty() || compositorFramesWindows))
        return DisplayKind::Wayland;
    // Also the answer when neither display variable is set; Problem then finds DISPLAY empty and
    // reports it.
    return DisplayKind::X11;
}

std::optional<std::string> WaylandSocketPath(const std::string& waylandDisplay,
                                             const std::string& runtimeDir) {
    if (!waylandDisplay.empty() && waylandDisplay[0] == '/')
        return waylandDisplay;
    if (runtimeDir.empty())
        return std::nullopt;
    return runtimeDir + "/" + (waylandDisplay.empty() ? "wayland-0" : waylandDisplay);
}

DisplayCheck::~DisplayCheck() {
    Release();
}

void DisplayCheck::Release() {
    if (m_x)
        xcb_disconnect(m_x);
    // Cleared so that the destructor's call after an explicit Release does not disconnect twice.
    m_x = nullptr;
}

std::optional<std::string> DisplayCheck::Problem() {
    const std::string platform = Env("QT_QPA_PLATFORM");
    const std::string display = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    // Asked only where the answer decides something: the choice between the two displays,
    // and the seat of a Wayland start.
    std::optional<CompositorOffer> offer;
    const bool both = platform.empty() && !display.empty() && !wayland.empty();
    if (both)
        offer = AskCompositor();
    // With DISPLAY=:0 and WAYLAND_DISPLAY=wayland-0, a compositor that gives no answer or offers
    // no decorations counts as false here, so X11 is chosen.
    switch (ChooseDisplay(platform, display, wayland, offer && offer->serverDecorations)) {
        case DisplayKind::Other:
            return std::nullopt;
        case DisplayKind::Wayland:
            if (auto problem = WaylandProblem())
                return problem;
            if (!offer)
                offer = AskCompositor();
            // AskCompositor also gives nothing when WAYLAND_SOCKET is set, without having asked;
            // that is no failure.
            if (!offer && !std::getenv("WAYLAND_SOCKET"))
                return "cannot reach Wayland display " +
                       (wayland.empty() ? std::string("wayland-0") : wayland) +
                       " (the compositor does not answer)";
            if (offer) {
                const char* im = std::getenv("QT_IM_MODULE");
                if (auto module = InputMethodModuleFor(
                        *offer, im ? std::optional<std::string>(im) : std::nullopt))
                    setenv("QT_IM_MODULE", module->c_str(), 1);
            }
            if (platform.empty())
                setenv("QT_QPA_PLATFORM", "wayland", 1);
            return std::nullopt;
        case DisplayKind::X11:
            break;
    }
    if (display.empty())
        return std::string("no display: ") +
               (platform.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                 : "DISPLAY is not set") +
               " (start the wizard from a desktop session)";
    // Drops the connection of an earlier call, which the assignment below would leak.
    Release();
    m_x = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure; it gives an error object that must be
    // disconnected as well.
    if (xcb_connection_has_error(m_x)) {
        Release();
        return "cannot open display " + display +
               " (is the X server running and may this user connect?)";
    }
    // Qt itself would take the compositor of a Wayland session.
    if (both)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    return std::nullopt;
}
