// Saves the whole screen of an X server as a PNG file: x11-snapshot FILE.png
// The demo uses it to record the wizard's pages when it runs them on a virtual display.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x11-snapshot FILE.png\n");
        return 64;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x11-snapshot: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
                            nullptr),
        &std::free);
    if (!image || image->depth != 24) {
        std::fprintf(stderr, "x11-snapshot: cannot read a 24-bit screen\n");
        xcb_disconnect(c);
        return 1;
    }
    // 24-bit screens come as 32-bit pixels, blue first: what QImage calls RGB32.
    QImage shot(xcb_get_image_data(image.get()), screen->width_in_pixels, screen->height_in_pixels,
                QImage::Format_RGB32);
    bool saved = shot.copy().save(QString::fromLocal8Bit(argv[1]), "PNG");
    xcb_disconnect(c);
    if (!saved) {
        std::fprintf(stderr, "x11-snapshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
