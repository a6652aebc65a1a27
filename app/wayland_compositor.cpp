/*
 * Opens a short connection to the compositor, where OnGlobal turns the announced globals into two
 * flags, and derives the input module from the seat flag.
 */
#include "app/wayland_compositor.h"

#include <wayland-client.h>

#include <cstdlib>
#include <string_view>

namespace {

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* offer = static_cast<CompositorOffer*>(data);
    const std::string_view name(interface);
    if (name == "wl_seat")
        offer->seat = true;
    else if (name == "zxdg_decoration_manager_v1")
        offer->serverDecorations = true;
}

void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

}  // namespace

std::optional<CompositorOffer> AskCompositor() {
    // wl_display_connect would take over the descriptor in WAYLAND_SOCKET and leave none for Qt.
    if (std::getenv("WAYLAND_SOCKET"))
        return std::nullopt;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return std::nullopt;
    CompositorOffer offer;
    static const wl_registry_listener listener = {OnGlobal, OnGlobalRemoved};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offer);
    // The globals arrive during this round trip; until it returns, the flags in offer mean
    // nothing.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        return std::nullopt;
    return offer;
}

std::optional<std::string> InputMethodModuleFor(const CompositorOffer& offer,
                                                const std::optional<std::string>& current) {
    // An empty QT_IM_MODULE counts as no choice.
    if (offer.seat || (current && !current->empty()))
        return std::nullopt;
    return "compose";
}
