// Whether an IAD is there: a connection to its telnet port, closed again at once. The batch
// asks this at most once a second while it waits for a device and for it to go away.
#pragma once

#include <optional>
#include <string>

// The first of the channel's addresses (the IAD's two, in the login's order) whose telnet
// port accepts a connection within `timeoutMs`; nothing when none does.
std::optional<std::string> ProbeIad(int timeoutMs);
