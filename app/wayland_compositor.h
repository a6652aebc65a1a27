// What the Wayland compositor of the session offers, asked before Qt starts.
#pragma once

#include <optional>
#include <string>

struct CompositorOffer {
    bool seat = false;               // input devices at all (wl_seat)
    bool serverDecorations = false;  // it frames windows itself (xdg-decoration)
};

// Connects to the compositor WAYLAND_DISPLAY names, lists its globals and disconnects.
// Nothing when it cannot be reached, and nothing without asking when the session hands over
// a connection of its own (WAYLAND_SOCKET), which only Qt may take.
std::optional<CompositorOffer> AskCompositor();

// Qt's Wayland input context dereferences the seat's input device whenever a line edit draws
// its cursor, and a compositor without a seat (a headless one, as kiosks and CI run) has
// none. There the wizard takes the client-side input context: the QT_IM_MODULE this gives,
// or nothing when one is chosen already (`current`) or a seat exists.
std::optional<std::string> InputMethodModuleFor(const CompositorOffer& offer,
                                                const std::optional<std::string>& current);
