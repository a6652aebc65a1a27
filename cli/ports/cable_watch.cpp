/*
 * Tells from routing netlink whether a device found earlier is still on its cable. MarkCable
 * records the interface that routes to the device's address and how its link stood, and a
 * CableWatch compares later states with that mark. Messages from the subscribed socket go through
 * ReadCableMessages, while Now and Look also ask the kernel afresh; a new link state from either
 * way is judged by JudgeLink. The mark must be taken before the watch is built, because a lost
 * carrier is judged against it.
 */
#include "cli/ports/cable_watch.h"

// The C library's interface names first: the kernel's headers then leave them to it.
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/ports/link_flags.h"
#include "cli/ports/neighbour_table.h"
#include "cli/ports/netlink_ask.h"

namespace {

// A neighbour entry that names the device answering at its address now, or lately.
constexpr unsigned kResolvedStates =
    NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;

// Lower-case pairs joined by colons, so bytes 0x02 0xab give "02:ab". ReadNeighbour compares this
// text with the caller's MAC, so a change of case or separator here would make the same device
// look like another.
std::string MacText(const unsigned char* bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        // Room for the longest piece, a colon and two digits, plus the NUL.
        char part[4];
        std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", bytes[i]);
        text += part;
    }
    return text;
}

// The link a RTM_NEWLINK message describes, when it is of the interface `index`.
bool ParseLink(const nlmsghdr* message, int index, LinkState& link) {
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return false;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    if (info->ifi_index != index)
        return false;
    // Clears downsKnown and carrierDowns as well, so the count is believed only if this very
    // message carries it.
    link = {true, info->ifi_flags};
    int left = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
    for (const rtattr* a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
        if (a->rta_type == IFLA_CARRIER_DOWN_COUNT && RTA_PAYLOAD(a) >= sizeof(uint32_t)) {
            std::memcpy(&link.carrierDowns, RTA_DATA(a), sizeof(uint32_t));
            link.downsKnown = true;
        }
    }
    return true;
}

// OtherDevice only for a resolved IPv4 entry of this interface and address whose MAC differs from
// `mac`. An entry still being resolved, or one that failed, names no device and so gives None.
CableSign ReadNeighbour(const nlmsghdr* message, int index, in_addr address,
                        const std::string& mac) {
    if (mac.empty() || message->nlmsg_type != RTM_NEWNEIGH ||
        message->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)))
        return CableSign::None;
    const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(message));
    if (entry->ndm_family != AF_INET || entry->ndm_ifindex != index ||
        !(entry->ndm_state & kResolvedStates))
        return CableSign::None;
    bool ours = false;
    std::string lladdr;
    int left = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (const rtattr* a = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(entry) +
                                                           NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(a, left); a = RTA_NEXT(a, left)) {
        const auto* value = static_cast<const unsigned char*>(RTA_DATA(a));
        const size_t size = RTA_PAYLOAD(a);
        if (a->rta_type == NDA_DST && size == sizeof address)
            ours = std::memcmp(value, &address, sizeof address) == 0;
        else if (a->rta_type == NDA_LLADDR)
            lladdr = MacText(value, size);
    }
    // Judged after the loop, so the address and MAC attributes may come in either order.
    return ours && !lladdr.empty() && lladdr != mac ? CableSign::OtherDevice : CableSign::None;
}

}  // namespace

CableSign JudgeLink(const CableMark& mark, const LinkState& now) {
    if (!now.present)
        return CableSign::InterfaceGone;
    // Carrier is always required, but IFF_RUNNING only if the mark had it: an interface that never
    // showed IFF_RUNNING when its device was found is not reported lost for lacking it now.
    const unsigned up = kLinkCarrier | (mark.link.flags & IFF_RUNNING);
    if ((now.flags & up) != up)
        return CableSign::CarrierLost;
    // Compared only when both states hold a count, as an absent one reads 0. With 3 at the mark
    // and 4 now, the cable counts as lost although its flags are up again.
    if (now.downsKnown && mark.link.downsKnown && now.carrierDowns != mark.link.carrierDowns)
        return CableSign::CarrierLost;  // pulled, and plugged in again since
    return CableSign::None;
}

CableSign ReadCableMessages(const void* data, size_t length, const CableMark& mark, in_addr address,
                            const std::string& mac) {
    auto left = static_cast<unsigned>(length);
    for (const auto* message = static_cast<const nlmsghdr*>(data); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
        CableSign sign = CableSign::None;
        switch (message->nlmsg_type) {
            case RTM_NEWLINK:
                if (LinkState link; ParseLink(message, mark.index, link))
                    sign = JudgeLink(mark, link);
                break;
            case RTM_DELLINK:
                if (LinkState link; ParseLink(message, mark.index, link))
                    sign = CableSign::InterfaceGone;
                break;
            case RTM_NEWNEIGH:
                sign = ReadNeighbour(message, mark.index, address, mac);
                break;
            default:
                break;
        }
        // The first sign ends the walk, and later messages in the same buffer are not looked at.
        if (sign != CableSign::None)
            return sign;
    }
    return CableSign::None;
}

int RouteInterface(in_addr address) {
    struct {
        nlmsghdr header;
        rtmsg route;
        char attribute[RTA_SPACE(sizeof(in_addr))];
    } request{};
    // 16 bytes of header, 12 of rtmsg and 8 for the address attribute: 36 in all. The length has
    // to cover the attribute, or the kernel would not read the destination.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.route) + RTA_SPACE(sizeof address);
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    // All 32 bits count: the lookup is for this one host, and the kernel picks the route it would
    // use.
    request.route.rtm_dst_len = 32;
    auto* dst = reinterpret_cast<rtattr*>(request.attribute);
    dst->rta_type = RTA_DST;
    dst->rta_len = RTA_LENGTH(sizeof address);
    std::memcpy(RTA_DATA(dst), &address, sizeof address);
    int index = 0;
    AskKernel(request, [&index](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
        int left = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(rtmsg)));
        for (const rtattr* a = RTM_RTA(route); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
            if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int))
                std::memcpy(&index, RTA_DATA(a), sizeof index);
        }
    });
    // Still 0 when no route message with an output interface came back.
    return index;
}

LinkState LinkStateOf(int index) {
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.info);
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.info.ifi_family = AF_UNSPEC;
    request.info.ifi_index = index;
    LinkState link;
    // The kernel's answer for an interface that is not there is an error: not present.
    AskKernel(request, [&](const nlmsghdr* message) {
        if (message->nlmsg_type == RTM_NEWLINK)
            ParseLink(message, index, link);
    });
    return link;
}

CableMark MarkCable(const std::string& address) {
    CableMark mark;
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1)
        return mark;
    mark.index = RouteInterface(a);
    if (mark.index > 0)
        mark.link = LinkStateOf(mark.index);
    // The interface can vanish between the two questions. Dropping the index then keeps the rule
    // that an index above 0 comes with a link that was present.
    if (!mark.link.present)
        mark.index = 0;
    return mark;
}

CableWatch::CableWatch(const std::string& address, std::string mac, const CableMark& mark)
    : m_mark(mark), m_mac(std::move(mac)) {
    // Each early return leaves m_fd at -1, which is what Watching() reports.
    if (m_mark.index <= 0 || inet_pton(AF_INET, address.c_str(), &m_address) != 1)
        return;
    // Non-blocking, because Look reads until the queue is empty and must then come back instead of
    // waiting.
    m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_fd < 0)
        return;
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    // Messages arrive only from the bind on. A change between the mark and this point is found by
    // Now or by the closing check in Look, which compare with the mark.
    groups.nl_groups = RTMGRP_LINK | RTMGRP_NEIGH;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

CableWatch::~CableWatch() {
    if (m_fd >= 0)
        close(m_fd);
}

// Asks for the present state and leaves the socket's queue unread. The link comes first; the
// neighbour table is consulted only when the link shows no sign.
CableSign CableWatch::Now() const {
    if (!Watching())
        return CableSign::None;
    if (const CableSign sign = JudgeLink(m_mark, LinkStateOf(m_mark.index));
        sign != CableSign::None)
        return sign;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &m_address, text, sizeof text);
    const std::optional<std::string> answering = NeighbourMac(text);
    // No entry for the address is no sign, and with an empty m_mac any device will do.
    if (!m_mac.empty() && answering && *answering != m_mac)
        return CableSign::OtherDevice;
    return CableSign::None;
}

// Empties the queue up to the first sign. If a sign is found, the remaining messages stay queued
// for a later call.
CableSign CableWatch::Look() {
    if (!Watching())
        return CableSign::None;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            const CableSign sign =
                ReadCableMessages(buffer, static_cast<size_t>(n), m_mark, m_address, m_mac);
            if (sign != CableSign::None)
                return sign;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // After an overflow the lost messages may have included a neighbour change, so the
        // neighbour table is asked too, not just the link.
        if (n < 0 && errno == ENOBUFS)
            return Now();  // the kernel dropped some of what it had to say
        break;
    }
    // Reached once nothing is left to read. It catches a carrier loss that the kernel has not
    // announced yet.
    return JudgeLink(m_mark, LinkStateOf(m_mark.index));
}
