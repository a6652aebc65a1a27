// What the kernel's routing netlink says of the device at the end of a port's cable: the
// carrier of the interface that holds the route to the IAD's address, that interface's removal,
// and the MAC the address's neighbour entry holds. Messages as the kernel writes them, several
// to a read; and, in the test's own network of loopback alone, which interface a route takes.
#include "cli/ports/cable_watch.h"
#include "cli/ports/link_flags.h"
#include "named_rows.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 3;  // the index of the port's interface

in_addr Address(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

// Appends one message of `type` with `body` and the attributes (type, bytes) to `out`.
void Append(std::vector<char>& out, unsigned short type, const void* body, size_t bodySize,
            const std::vector<std::pair<unsigned short, std::string>>& attributes = {}) {
    size_t length = NLMSG_LENGTH(bodySize);
    std::vector<char> message(NLMSG_SPACE(bodySize));
    std::memcpy(message.data() + NLMSG_HDRLEN, body, bodySize);
    for (const auto& [kind, bytes] : attributes) {
        message.resize(NLMSG_ALIGN(length) + RTA_SPACE(bytes.size()));
        auto* a = reinterpret_cast<rtattr*>(message.data() + NLMSG_ALIGN(length));
        a->rta_type = kind;
        a->rta_len = static_cast<unsigned short>(RTA_LENGTH(bytes.size()));
        std::memcpy(RTA_DATA(a), bytes.data(), bytes.size());
        length = NLMSG_ALIGN(length) + RTA_LENGTH(bytes.size());
    }
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    header->nlmsg_len = static_cast<unsigned>(length);
    header->nlmsg_type = type;
    message.resize(NLMSG_ALIGN(length));
    out.insert(out.end(), message.begin(), message.end());
}

constexpr unsigned kRunning = IFF_UP | IFF_RUNNING | kLinkCarrier;

struct Link {
    unsigned short type = RTM_NEWLINK;
    int index = kPort;
    unsigned flags = kRunning;
    int carrierDowns = 1;  // -1: a kernel that does not count them
};

// The port as it stood when its device was found: running, its carrier lost once before.
const CableMark kFound{kPort, {true, kRunning, true, 1}};

struct Neighbour {
    int index = kPort;
    const char* address = "192.168.100.1";
    std::string mac = std::string("\x02\x00\x00\x00\x00\x01", 6);
    unsigned short state = NUD_REACHABLE;
    unsigned char family = AF_INET;
};

void Append(std::vector<char>& out, const Link& link) {
    ifinfomsg info{};
    info.ifi_family = AF_UNSPEC;
    info.ifi_index = link.index;
    info.ifi_flags = link.flags;
    std::vector<std::pair<unsigned short, std::string>> attributes{
        {IFLA_IFNAME, std::string("usb0", 5)}};
    if (link.carrierDowns >= 0) {
        const uint32_t downs = static_cast<uint32_t>(link.carrierDowns);
        attributes.push_back(
            {IFLA_CARRIER_DOWN_COUNT, std::string(reinterpret_cast<const char*>(&downs), 4)});
    }
    Append(out, link.type, &info, sizeof info, attributes);
}

void Append(std::vector<char>& out, const Neighbour& n) {
    ndmsg entry{};
    entry.ndm_family = n.family;
    entry.ndm_ifindex = n.index;
    entry.ndm_state = n.state;
    const in_addr a = Address(n.address);
    Append(
        out, RTM_NEWNEIGH, &entry, sizeof entry,
        {{NDA_DST, std::string(reinterpret_cast<const char*>(&a), sizeof a)}, {NDA_LLADDR, n.mac}});
}

struct CableCase {
    const char* name;
    std::vector<Link> links;
    std::vector<Neighbour> neighbours;  // after the links, in the same read
    std::string mac;                    // the device's
    CableSign sign;
};

using named_rows::PrintTo;

class CableMessages : public ::testing::TestWithParam<CableCase> {};

const std::string kFirst = "02:00:00:00:00:01";
const std::string kSecond = std::string("\x02\x00\x00\x00\x00\x02", 6);

}  // namespace

TEST_P(CableMessages, GiveTheFirstSignOfTheDevicesGoing) {
    const CableCase& c = GetParam();
    std::vector<char> read;
    for (const Link& l : c.links)
        Append(read, l);
    for (const Neighbour& n : c.neighbours)
        Append(read, n);
    EXPECT_EQ(ReadCableMessages(read.data(), read.size(), kFound, Address("192.168.100.1"), c.mac),
              c.sign);
    // Cut short, a message says nothing.
    if (!read.empty()) {
        EXPECT_EQ(ReadCableMessages(read.data(), 10, kFound, Address("192.168.100.1"), c.mac),
                  CableSign::None);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, CableMessages,
    ::testing::Values(
        CableCase{"CarrierUp", {Link{}}, {}, kFirst, CableSign::None},
        CableCase{"CarrierLost", {Link{.flags = IFF_UP}}, {}, kFirst, CableSign::CarrierLost},
        CableCase{"CarrierBackNotRunningYet",
                  {Link{.flags = IFF_UP | kLinkCarrier}},
                  {},
                  kFirst,
                  CableSign::CarrierLost},
        CableCase{"SetDown", {Link{.flags = 0}}, {}, "", CableSign::CarrierLost},
        // The kernel told of the pull late, when the cable was in again: its count says it.
        CableCase{"PulledAndPluggedInAgain",
                  {Link{.carrierDowns = 2}},
                  {},
                  kFirst,
                  CableSign::CarrierLost},
        CableCase{
            "AKernelWithoutTheCount", {Link{.carrierDowns = -1}}, {}, kFirst, CableSign::None},
        CableCase{"AnotherInterfacesCarrier",
                  {Link{.index = 7, .flags = IFF_UP}},
                  {},
                  kFirst,
                  CableSign::None},
        CableCase{
            "InterfaceRemoved", {Link{.type = RTM_DELLINK}}, {}, kFirst, CableSign::InterfaceGone},
        CableCase{"LostAfterOthersInOneRead",
                  {Link{.index = 7, .flags = 0}, Link{}, Link{.flags = IFF_UP}},
                  {},
                  kFirst,
                  CableSign::CarrierLost},
        CableCase{"SameDeviceStillThere", {}, {Neighbour{}}, kFirst, CableSign::None},
        CableCase{"AnotherMacAtTheAddress",
                  {},
                  {Neighbour{.mac = kSecond}},
                  kFirst,
                  CableSign::OtherDevice},
        CableCase{"AnotherMacGoneStale",
                  {},
                  {Neighbour{.mac = kSecond, .state = NUD_STALE}},
                  kFirst,
                  CableSign::OtherDevice},
        CableCase{"AnUnresolvedEntryNamesNoDevice",
                  {},
                  {Neighbour{.mac = kSecond, .state = NUD_FAILED},
                   Neighbour{.mac = kSecond, .state = NUD_INCOMPLETE}},
                  kFirst,
                  CableSign::None},
        CableCase{"AnotherAddressesMac",
                  {},
                  {Neighbour{.address = "192.168.100.7", .mac = kSecond}},
                  kFirst,
                  CableSign::None},
        CableCase{"AnotherInterfacesNeighbour",
                  {},
                  {Neighbour{.index = 7, .mac = kSecond}},
                  kFirst,
                  CableSign::None},
        CableCase{
            "NoMacKnownOnlyTheCableCounts", {}, {Neighbour{.mac = kSecond}}, "", CableSign::None}),
    RowName);

// In the test's network there is nothing but loopback: the way to 127.0.0.1 is its
// interface, and there is no way to the IAD at all, so its cable cannot be watched.
TEST(CableWatchHere, TheRoutesInterfaceOrNone) {
    const int lo = static_cast<int>(if_nametoindex("lo"));
    EXPECT_EQ(RouteInterface(Address("127.0.0.1")), lo);
    EXPECT_EQ(RouteInterface(Address("192.168.100.1")), 0);
    EXPECT_FALSE(LinkStateOf(lo + 1000).present);

    const CableMark mark = MarkCable("127.0.0.1");
    EXPECT_EQ(mark.index, lo);
    EXPECT_TRUE(mark.link.present);
    EXPECT_TRUE(mark.link.flags & kLinkCarrier);
    CableWatch loopback("127.0.0.1", kFirst, mark);
    ASSERT_TRUE(loopback.Watching());
    EXPECT_EQ(loopback.Now(), CableSign::None);
    EXPECT_EQ(loopback.Look(), CableSign::None) << "nothing said yet, nothing waited for";

    const CableMark none = MarkCable("192.168.100.1");
    EXPECT_EQ(none.index, 0);
    CableWatch iad("192.168.100.1", kFirst, none);
    EXPECT_FALSE(iad.Watching());
    EXPECT_EQ(iad.Now(), CableSign::None);
}
