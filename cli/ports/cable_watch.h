// Whether the device at the end of the IAD's cable is still there, as the kernel tells it: the
// interface that holds the route to the IAD's address loses its carrier (a cable pulled, a
// device switched off or restarting) or goes away altogether (a USB adapter unplugged), or the
// neighbour entry of the IAD's address comes to hold another MAC (a new device in its place).
// A routing netlink socket subscribed to link and neighbour changes wakes the watcher when the
// kernel says something. The kernel tells of a carrier's change only when its link watch runs,
// at most once a second for all interfaces together, and a cable pulled and plugged in again
// within that time is told as no change at all; so the watcher also looks at the interface
// itself now and then, and counts the carrier's losses (IFLA_CARRIER_DOWN_COUNT), which no
// delay can hide. A switch between the port and the device keeps the carrier up whatever the
// device does: the batch's echo rule (device_watch.h) covers that.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class CableSign {
    None,           // nothing that says the device has gone
    CarrierLost,    // the interface's link is not running, or its carrier has been lost since
    InterfaceGone,  // the interface has been removed
    OtherDevice,    // the address's neighbour entry holds another MAC
};

// An interface as the kernel describes it in RTM_NEWLINK.
struct LinkState {
    bool present = false;
    unsigned flags = 0;
    bool downsKnown = false;  // a kernel that counts its carrier's losses
    uint32_t carrierDowns = 0;
};

// The cable as it was when its device was found: the interface of the route to the IAD, and
// how it stood then.
struct CableMark {
    int index = 0;  // 0: no route, nothing to watch
    LinkState link;
};

// What `now` says of the device found at `mark`: CarrierLost when the link is not up and
// running, or its carrier has gone down since; InterfaceGone when it is not there. Pure.
CableSign JudgeLink(const CableMark& mark, const LinkState& now);

// What a run of routing netlink messages (as one read gives them) says of the device `mac`
// (lower case; "" for any device, when only the cable counts) at `address` on the cable of
// `mark`: the first sign of its going, or None. Pure.
CableSign ReadCableMessages(const void* data, size_t length, const CableMark& mark, in_addr address,
                            const std::string& mac);

// The interface index of the route to `address` in the network the process is in now; 0 when
// there is none (or the kernel could not be asked).
int RouteInterface(in_addr address);
// The interface `index` now, as the kernel describes it.
LinkState LinkStateOf(int index);
// The cable of the route to `address` now.
CableMark MarkCable(const std::string& address);

class CableWatch {
  public:
    // Watches the cable of `mark` (taken when the device `mac` was found) for the device at
    // `address`. Not Watching() when the mark has no interface or there is no netlink socket:
    // the echo rule alone then.
    CableWatch(const std::string& address, std::string mac, const CableMark& mark);
    ~CableWatch();
    CableWatch(const CableWatch&) = delete;
    CableWatch& operator=(const CableWatch&) = delete;

    bool Watching() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // How things stand now: the interface itself and the neighbour table.
    CableSign Now() const;
    // What the kernel has said since (read without waiting), then the interface itself: the
    // first sign of the device's going, or None.
    CableSign Look();

  private:
    int m_fd = -1;
    CableMark m_mark;
    in_addr m_address{};
    std::string m_mac;
};
