// The one port of a batch without --ports, the machine's own network, wherever a port's name
// is wanted: the queue's records, the metrics' port label, the service's status line.
#pragma once

inline constexpr const char* kOwnNetworkPort = "host";
