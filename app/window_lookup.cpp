/*
 * Looks for a window by its class on an X server and brings it to the front.
 * ActivateX11WindowOfClass opens its own connection, collects candidates from the window manager's
 * list and from two levels of the window tree, and hands the first whose class matches to
 * BringForward. The helpers treat a missing reply as nothing found, so a window that vanishes
 * during the search is just passed over. The connection is closed on return, which is why
 * BringForward ends with a round trip.
 */
#include "app/window_lookup.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// xcb replies come from malloc and belong to the caller; this frees them on every return path.
template <typename T>
XcbReply<T> Own(T* reply) {
    return XcbReply<T>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto reply = Own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> WindowList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list) {
    std::vector<xcb_window_t> windows;
    if (list != XCB_ATOM_NONE) {
        // The length limit counts 32-bit units, so at most 4096 windows are read.
        auto reply = Own(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (reply && reply->format == 32) {
            auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
            // The value length is in bytes and an id takes four: 12 bytes are 3 windows.
            windows.assign(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
        }
    }
    return windows;
}

std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t parent) {
    auto reply = Own(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!reply)
        return {};
    xcb_window_t* kids = xcb_query_tree_children(reply.get());
    return {kids, kids + xcb_query_tree_children_length(reply.get())};
}

bool HasClass(xcb_connection_t* c, xcb_window_t window, const std::string& className) {
    auto reply = Own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8)
        return false;
    // WM_CLASS holds "instance\0class\0".
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    std::string text(value, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    size_t split = text.find('\0');
    if (split == std::string::npos)
        return false;
    // For "setup\0Wizard\0" the split is at 5 and the rest is "Wizard\0"; without its closing zero
    // it equals "Wizard".
    std::string klass = text.substr(split + 1);
    if (!klass.empty() && klass.back() == '\0')
        klass.pop_back();
    return klass == className;
}

void SendRootMessage(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                     uint32_t d0, uint32_t d1, uint32_t d2) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    // Requests to a window manager go to the root window under these two masks; event.window names
    // the window meant.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

void BringForward(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, bool managed) {
    xcb_map_window(c, window);  // shown, and taken out of the minimised state
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    constexpr uint32_t kRemove = 0;
    SendRootMessage(c, root, window, state, kRemove, Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
                    Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    SendRootMessage(c, root, window, state, kRemove, Atom(c, "_NET_WM_STATE_HIDDEN"), 0);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    constexpr uint32_t kFromApplication = 1;
    SendRootMessage(c, root, window, Atom(c, "_NET_ACTIVE_WINDOW"), kFromApplication,
                    XCB_CURRENT_TIME, 0);
    // Without a window manager nobody answers that request; focus the window directly.
    if (!managed)
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // Waiting for a reply makes sure the server has handled the requests queued above before the
    // caller disconnects.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip
}

}  // namespace

bool ActivateWindowOfClass(const std::string& className) {
    // On another platform the wizard's own windows are not X windows, so no connection is tried.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    return ActivateX11WindowOfClass(nullptr, className);
}

bool ActivateX11WindowOfClass(const char* display, const std::string& className) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    // Set up before the error check, as a failed connection has to be disconnected too.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> guard(c, &xcb_disconnect);
    if (xcb_connection_has_error(c))
        return false;

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // A display of ":0.1" gives screen 1, so the iterator moves once.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    const xcb_window_t root = it.data->root;

    // Managed windows are listed by the window manager; a reparenting manager without that
    // list puts the client one level below its frame.
    std::vector<xcb_window_t> candidates = WindowList(c, root, Atom(c, "_NET_CLIENT_LIST"));
    // Taken before the tree adds its windows: a filled list shows that a window manager is
    // running, and BringForward then leaves the focus to it.
    const bool managed = !candidates.empty();
    for (xcb_window_t top : Children(c, root)) {
        candidates.push_back(top);
        for (xcb_window_t inner : Children(c, top))
            candidates.push_back(inner);
    }
    for (xcb_window_t window : candidates) {
        if (HasClass(c, window, className)) {
            BringForward(c, root, window, managed);
            return true;
        }
    }
    return false;
}
