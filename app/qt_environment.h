// What the wizard's environment must say before Qt starts, so that a start leaves nothing
// behind and prints nothing that is not the wizard's own.
#pragma once

#include <optional>
#include <string>

// The value DBUS_SESSION_BUS_ADDRESS must have for Qt, or nothing to leave it as it is.
// Without an address libdbus autolaunches a session bus (dbus-launch, then a dbus-daemon that
// outlives the wizard, since it leaves the wizard's process group). So: an address that is
// set stays, unless it asks for that autolaunch; the login's bus in the runtime directory is
// named when it is there; otherwise "disabled:", an address of no transport, which fails at
// once and starts nothing. Qt then runs without a session bus, as it would with none there.
std::optional<std::string> SessionBusAddressFor(const std::optional<std::string>& current,
                                                const std::string& runtimeDir,
                                                bool runtimeBusExists);

// Applies the rule above, and gives Qt the private directory of the single-instance marker
// as XDG_RUNTIME_DIR when the variable is unset (as for root outside a login), where Qt would
// otherwise warn on stderr and fall back to a directory of its own in /tmp.
void PrepareQtEnvironment();
