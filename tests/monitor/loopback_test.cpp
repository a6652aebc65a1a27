// Real ICMP, to loopback only: the destination seam points the monitor at 127.0.0.1.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "monitor_fixture.h"

namespace {

class Loopback : public MonitorTest {
  protected:
    void SetUp() override {
        MonitorTest::SetUp();
        // A pass that was not answered ends the run, which then fails, rather than 10,000
        // passes with real one-second time-outs.
        MonitorSeam().sleep = [this](int) {
            ++passes;
            if (g_echoFailures > 0)
                g_echoFailures = 3;
        };
    }
    int passes = 0;
};

// Every pass answered: a reply line per request, in order, and the run ends after 10,000
// passes with the flag down.
TEST_F(Loopback, EveryRequestIsAnsweredInOrder) {
    RunLinkMonitor();
    if (!fatal.empty())
        GTEST_SKIP() << "no ICMP socket here: " << fatal[0].text.toStdString();
    EXPECT_EQ(passes, 10000);
    EXPECT_EQ(g_linkLost.load(), 0);
    EXPECT_EQ(err.text(), "");

    std::istringstream log(out.text());
    std::string line;
    std::getline(log, line);
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(Pinging \S+ \[127\.0\.0\.1\]: with 32 bytes of data:)")))
        << line;
    std::getline(log, line);
    EXPECT_EQ(line, "");
    const std::regex reply(R"(Reply from 127\.0\.0\.1: bytes=32 time=\d+ms TTL=64 icmp_seq=(\d+))");
    int expected = 0;
    while (std::getline(log, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, reply)) << line;
        ASSERT_EQ(std::stoi(m[1]), expected % 65536);
        ++expected;
    }
    EXPECT_EQ(expected, 10000);
}

// The datagram socket, where this user may open one: the same log as the raw socket.
TEST_F(Loopback, DatagramSocketReadsLikeTheRawOne) {
    IcmpSocketResult probe = OpenDatagramIcmpSocket(static_cast<uint16_t>(getpid()));
    if (!probe.socket)
        GTEST_SKIP() << "no ICMP datagram socket for this group here (error " << probe.error << ")";
    probe.socket.reset();
    MonitorSeam().openSocket = [](uint16_t identifier) {
        return OpenDatagramIcmpSocket(identifier);
    };
    MonitorSeam().sleep = [this](int) {
        if (++passes == 3 || g_echoFailures > 0)
            g_echoFailures = 3;
    };
    RunLinkMonitor();
    ASSERT_TRUE(fatal.empty());
    const std::regex log(
        R"(Pinging \S+ \[127\.0\.0\.1\]: with 32 bytes of data:\n\n)"
        R"((Reply from 127\.0\.0\.1: bytes=32 time=\d+ms TTL=64 icmp_seq=\d\n){3})");
    EXPECT_TRUE(std::regex_match(out.text(), log)) << out.text();
}

}  // namespace
