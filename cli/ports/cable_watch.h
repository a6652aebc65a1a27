// Whether the device at the end of the IAD's cable is still there, as the kernel tells it the
// moment it changes: the interface that holds the route to the IAD's address loses its
// carrier (IFF_RUNNING: a cable pulled, a device switched off) or goes away altogether (a USB
// adapter unplugged), or the neighbour entry of the IAD's address comes to hold another MAC (a
// new device in its place). A routing netlink socket subscribed to link and neighbour changes,
// readable when the kernel has said something. A switch between the port and the device keeps
// the carrier up whatever the device does: the batch's echo rule (device_watch.h) covers that.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <string>

enum class CableSign {
    None,           // nothing that says the device has gone
    CarrierLost,    // the interface's link is not running
    InterfaceGone,  // the interface has been removed
    OtherDevice,    // the address's neighbour entry holds another MAC
};

// What a run of routing netlink messages (as one read gives them) says of the device `mac`
// (lower case; "" for any device, when only the cable counts) at `address` on the interface
// `index`: the first sign of its going, or None. Pure.
CableSign ReadCableMessages(const void* data, size_t length, int index, in_addr address,
                            const std::string& mac);

// The interface index of the route to `address` in the network the process is in now; 0 when
// there is none (or the kernel could not be asked).
int RouteInterface(in_addr address);

class CableWatch {
  public:
    // Watches the interface that holds the route to `address` now, for the device `mac`. Not
    // Watching() when there is no such route or no netlink socket: the echo rule alone then.
    CableWatch(const std::string& address, std::string mac);
    ~CableWatch();
    CableWatch(const CableWatch&) = delete;
    CableWatch& operator=(const CableWatch&) = delete;

    bool Watching() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // How things stand now: the interface's flags and the neighbour table, read after the
    // socket was subscribed, so that nothing between the two is missed.
    CableSign Now() const;
    // Reads what the kernel has said since (without waiting) and gives the first sign of the
    // device's going in it; a kernel that dropped messages is asked how things stand instead.
    CableSign Read();

  private:
    int m_fd = -1;
    int m_index = 0;
    in_addr m_address{};
    std::string m_mac;
};
