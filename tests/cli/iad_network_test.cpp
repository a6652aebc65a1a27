// Whether this computer is on the IAD's network: the rule over the interfaces' addresses and
// the route table, on the tables the kernel gives.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/iad_network.h"

namespace {

Ipv4Prefix P(const char* dotted, int length) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return {ntohl(a.s_addr), length};
}

// /proc/net/route's header and lines: each address the word in memory, in hexadecimal.
const char* kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

struct Case {
    const char* name;
    std::vector<Ipv4Prefix> addresses;
    std::string table;  // after the header
    bool reaches;
};

}  // namespace

TEST(IadNetwork, AnAddressOnItOrARouteOtherThanTheDefaultReachesIt) {
    const Case cases[] = {
        // The lab's and the station's port: 192.168.100.2/24, and the route to 1.1.1.1.
        {"OnTheIadsNetwork",
         {P("127.0.0.1", 8), P("192.168.100.2", 24)},
         "lab0\t0064A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
         "lab0\t01010101\t0164A8C0\t0007\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n",
         true},
        {"NoAddressAtAll", {P("127.0.0.1", 8)}, "", false},
        // The port still on DHCP from the office: an address elsewhere, a default route there.
        {"OnTheOfficeNetwork",
         {P("127.0.0.1", 8), P("10.1.2.3", 24)},
         "eth0\t00000000\t0102010A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t0002010A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         false},
        // An address in the /24 on an interface whose link is down has no route yet: the
        // cable is then the thing to check.
        {"AnAddressWithoutItsRoute", {P("192.168.100.7", 24)}, "", true},
        {"AWiderNetworkThatHoldsIt", {P("192.168.0.5", 16)}, "", true},
        {"AHostAddressInTheSlash24", {P("192.168.100.9", 32)}, "", true},
        // Reached through a router of the office: a route of its own to the IAD's network.
        {"ARouteThroughAGateway",
         {P("10.1.2.3", 24)},
         "eth0\t0064A8C0\t0102010A\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         true},
        {"AHostRoute",
         {P("10.1.2.3", 24)},
         "eth0\t0164A8C0\t0102010A\t0007\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n",
         true},
        // An unreachable or prohibit route leads nowhere; a route that is not up neither.
        {"AnUnreachableRoute",
         {P("10.1.2.3", 24)},
         "*\t0064A8C0\t00000000\t0201\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         false},
        {"ARouteNotUp",
         {P("10.1.2.3", 24)},
         "eth0\t0064A8C0\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         false},
        {"ANeighbouringNetwork",
         {P("192.168.101.2", 24)},
         "eth0\t0065A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         false},
        {"AnUnreadableLine", {}, "garbage\n\n", false},
    };
    const Ipv4Prefix iad = P("192.168.100.1", 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkView view{c.addresses, RoutesOfTable(std::string(kHeader) + c.table)};
        EXPECT_EQ(ReachesIadNetwork(iad.address, view), c.reaches);
        const auto advice = IadNetworkAdvice("192.168.100.1", view);
        EXPECT_EQ(advice.has_value(), !c.reaches);
        if (advice) {
            EXPECT_EQ(*advice,
                      "this computer has no address on 192.168.100.0/24, the IAD's network: give "
                      "the port cabled to the IAD an address such as 192.168.100.2/24");
        }
    }
}

TEST(IadNetwork, TheRouteTableIsReadAsTheKernelWritesIt) {
    const auto routes = RoutesOfTable(std::string(kHeader) +
                                      "eth0\t00000000\t0102010A\t0003\t0\t0\t0\t00000000\n"
                                      "lab0\t01010101\t0164A8C0\t0007\t0\t0\t0\tFFFFFFFF\n"
                                      "lab0\t0064A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n");
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].length, 0);
    EXPECT_EQ(routes[1].address, P("1.1.1.1", 32).address);
    EXPECT_EQ(routes[1].length, 32);
    EXPECT_EQ(routes[2].address, P("192.168.100.0", 24).address);
    EXPECT_EQ(routes[2].length, 24);
}

// The network the unit tests run in has loopback alone: nothing there leads to the IAD.
TEST(IadNetwork, LoopbackAloneIsOffTheIadsNetwork) {
    const NetworkView here = NetworkHere();
    for (const Ipv4Prefix& own : here.addresses) {
        if ((own.address >> 24) != 127)
            GTEST_SKIP() << "a network with more than loopback";
    }
    ASSERT_FALSE(here.addresses.empty());
    EXPECT_FALSE(ReachesIadNetwork(P("192.168.100.1", 32).address, here));
    EXPECT_TRUE(ReachesIadNetwork(P("127.0.0.1", 32).address, here));
}
