// What the batch loop tells whoever watches the station from outside (its service manager,
// its metrics file), as it happens: each port by its name, the machine's own network of a
// batch without --ports by kOwnNetworkPort. The loop speaks of events alone; what they become
// is the watcher's.
#pragma once

#include <string>
#include <vector>

#include "cli/batch/own_network_port.h"

class StationEvents {
  public:
    virtual ~StationEvents() = default;
    // Every port is watched: the station takes devices from now on.
    virtual void Ready() = 0;
    // A device answers on the port (`up`), or has gone away from it or is no longer watched.
    virtual void PortUp(const std::string& port, bool up) = 0;
    // The port is configuring a device (`busy`), or no longer.
    virtual void PortBusy(const std::string& port, bool busy) = 0;
    // An attempt of a device on the port has ended with `result`, the cause word its line in
    // the results log holds, after `seconds` from its device's answer to its end.
    virtual void Result(const std::string& port, const std::string& result, double seconds) = 0;
    // The first interrupt: the devices on `configuring` finish, no port takes another.
    virtual void Stopping(const std::vector<std::string>& configuring) = 0;
};
