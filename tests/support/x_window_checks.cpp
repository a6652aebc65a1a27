/*
 * Plays the window manager and a covering window over one xcb connection, opened in the
 * constructor and closed in the destructor. Client messages go straight to the tested window; a
 * ping's answer comes back through the event selection made on the root window, so that selection
 * has to precede the first ping. Covering is confirmed by reading the screen back as pixels, not
 * by waiting for events. xcb buffers requests, hence the flush after those with no reply to wait
 * for.
 */
#include "x_window_checks.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// xcb hands out replies and events as malloc'ed blocks that the caller must free; this pointer
// does it on every way out of a scope.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

}  // namespace

XWindowChecks::XWindowChecks(const std::string& display) {
    m_c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(m_c))
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    // A client answers a ping by sending it on to the root window for the window manager
    // (Qt: to the clients of the root's structure notification and substructure redirection;
    // the window manager holds the redirection, this connection takes the notification).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_c);
}

XWindowChecks::~XWindowChecks() {
    if (m_c)
        xcb_disconnect(m_c);
}

// The 0 asks the server to create the atom if it does not exist yet. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t XWindowChecks::Atom(const char* name) {
    auto reply = Owned(
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool XWindowChecks::Ping(xcb_window_t window, std::chrono::milliseconds patience) {
    const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
    const xcb_atom_t ping = Atom("_NET_WM_PING");
    // The timestamp field tells this ping's answer from an earlier one's.
    const uint32_t serial = ++m_pingSerial + 0x70000000;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = serial;
    message.data.data32[2] = window;
    // An empty event mask sends the message to the client that created the window, whatever events
    // it has selected.
    xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_c);

    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        // Empties the queue before sleeping; unrelated root events and a late answer to an earlier
        // ping are dropped here.
        while (auto event = Owned(xcb_poll_for_event(m_c))) {
            // The top bit marks events made by SendEvent, as the answer is: type 33 arrives as
            // 161, and 161 & 0x7F is 33 again.
            if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (answer->window == m_root && answer->type == protocols &&
                answer->data.data32[0] == ping && answer->data.data32[1] == serial &&
                answer->data.data32[2] == window)
                return true;
        }
        // On a broken connection no answer can come, so the wait ends before the deadline.
        if (xcb_connection_has_error(m_c))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a poll of the connection
    }
    return false;
}

void XWindowChecks::RequestClose(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_c);
}

bool XWindowChecks::CoverAndUncover(const ScreenRect& area, uint32_t rgb) {
    const xcb_window_t cover = xcb_generate_id(m_c);
    // Override-redirect: no window manager places, frames or delays it.
    const uint32_t values[] = {rgb, 1};
    // The values must follow the order of the mask bits: background pixel first, then
    // override-redirect.
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, cover, m_root, static_cast<int16_t>(area.x),
                      static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                      static_cast<uint16_t>(area.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_c, cover);
    bool shown = false;
    // Up to 200 reads with 5 ms between them, so at least a second passes before it gives up.
    // Waiting for the first read's reply also sends the buffered create and map requests.
    for (int tries = 0; tries < 200 && !shown; ++tries) {
        const std::vector<uint32_t> now = Pixels(area);
        // An empty read counts as not shown; otherwise a single differing pixel is enough to try
        // again.
        shown = !now.empty();
        for (uint32_t p : now)
            shown = shown && p == (rgb & 0xFFFFFF);
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a poll of the screen
    }
    // Done in both outcomes, so a cover that showed too late does not stay on the screen.
    xcb_destroy_window(m_c, cover);
    xcb_flush(m_c);
    return shown;
}

std::vector<uint32_t> XWindowChecks::Pixels(const ScreenRect& area) {
    // The server refuses an area that reaches beyond the screen; the error is dropped and the
    // caller gets an empty vector.
    auto image = Owned(xcb_get_image_reply(
        m_c,
        xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<int16_t>(area.x),
                      static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                      static_cast<uint16_t>(area.height), ~0u),
        nullptr));
    std::vector<uint32_t> pixels;
    if (!image)
        return pixels;
    // The suite's servers run at depth 24: four bytes a pixel, blue first.
    const int length = xcb_get_image_data_length(image.get());
    const uint8_t* data = xcb_get_image_data(image.get());
    // Too little data also gives the empty vector, instead of a read past the image's end.
    if (length < area.width * area.height * 4)
        return pixels;
    pixels.reserve(static_cast<size_t>(area.width) * area.height);
    // Bytes 10 20 30 (hex) become 0x302010; the fourth byte of the pixel is skipped.
    for (int i = 0; i < area.width * area.height; ++i)
        pixels.push_back(uint32_t(data[4 * i + 2]) << 16 | uint32_t(data[4 * i + 1]) << 8 |
                         data[4 * i]);
    return pixels;
}
