/*
 * Asks the kernel over routing netlink for the flags of an interface given by name. No value comes
 * back for an unusable name or when no link message answers.
 */
#include "cli/ports/link_flags.h"

#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>

#include "cli/ports/netlink_ask.h"

// The build stops if these constants ever differ from the kernel's, as callers test them against
// raw kernel flags.
static_assert(kLinkUp == IFF_UP && kLinkLoopback == IFF_LOOPBACK && kLinkCarrier == IFF_LOWER_UP);

std::optional<unsigned> LinkFlags(const std::string& name) {
    // The name and its NUL must fit the 16-byte attribute.
    if (name.empty() || name.size() >= IFNAMSIZ)
        return std::nullopt;
    // One RTM_GETLINK that names the interface, its name as an attribute.
    struct {
        nlmsghdr header;
        ifinfomsg info;
        char attribute[RTA_SPACE(IFNAMSIZ)];
    } request{};
    rtattr* ifname = reinterpret_cast<rtattr*>(request.attribute);
    ifname->rta_type = IFLA_IFNAME;
    ifname->rta_len = static_cast<unsigned short>(RTA_LENGTH(name.size() + 1));
    std::memcpy(RTA_DATA(ifname), name.c_str(), name.size() + 1);
    // For "usb0" the attribute is 9 bytes, padded to 12, and the message 16 + 16 + 12 = 44.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.info) + RTA_SPACE(name.size() + 1);
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.info.ifi_family = AF_UNSPEC;
    std::optional<unsigned> flags;
    AskKernel(request, [&flags](const nlmsghdr* message) {
        if (message->nlmsg_type == RTM_NEWLINK &&
            message->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg)))
            flags = static_cast<const ifinfomsg*>(NLMSG_DATA(message))->ifi_flags;
    });
    return flags;
}
