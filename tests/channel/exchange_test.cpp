#include <thread>

#include "base/link_lost.h"
#include "channel/reply_collector.h"
#include "channel/socket_errors.h"
#include "channel_fixture.h"
#include "named_rows.h"

namespace {

// `confirm` is handed to Exchange as it stands. Replies in rows with 1 end in `[Y|N]:` or
// `TERMINAL#`; in rows with 0 they end in `IAD(config)#`, `please wait...` or `console exit`.
struct ExchangeCase {
    const char* name;
    const char* command;
    char confirm;
    const char* scenario;  // what the IAD does once the socket is connected
    std::string reply;     // what Exchange returns
    std::string received;  // exactly what the IAD got
    // Under the fast clock a silent device's wait ends at its ceiling before its count.
    ExchangeEnd end = ExchangeEnd::Found;
};

using named_rows::PrintTo;

class ExchangeTable : public ChannelTest, public ::testing::WithParamInterface<ExchangeCase> {};

}  // namespace

// What comes before the echo is cut from the reply, and a marker there does not end the wait. If
// no echo arrives, the whole text is returned once the wait has run out, even when it contains a
// marker.
TEST_P(ExchangeTable, CollectsFromTheEchoToTheEndMarker) {
    const ExchangeCase& c = GetParam();
    Play(c.scenario);
    CIadSocket socket;
    ASSERT_EQ(socket.Create(), 1);
    socket.Connect("127.0.0.1", ChannelSeam().port);
    const ExchangeResult result = socket.Exchange(c.command, c.confirm, waits::kExchange);
    EXPECT_EQ(result.reply, c.reply);
    EXPECT_EQ(result.end, c.end);
    socket.Close();
    EXPECT_EQ(Received(), std::vector<std::string>{c.received});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ExchangeTable,
    ::testing::Values(
        ExchangeCase{"AddressModeUpToTheConfirmPrompt", "ipaddress dhcp", 1, R"(
            expect "\r\nipaddress dhcp\r\n"
            send "\r\nIAD(config)#ipaddress dhcp\r\nChange WAN mode? [Y|N]:")",
                     "ipaddress dhcp\r\nChange WAN mode? [Y|N]:", "\r\nipaddress dhcp\r\n"},
        ExchangeCase{"YesHasNoLeadingLineEndAndEchoesAtTheFirstY", "y", 0, R"(
            expect "y\r\n"
            send "[Y|N]:y\r\nNetwork status changed,please wait...")",
                     "y\r\nNetwork status changed,please wait...", "y\r\n"},
        ExchangeCase{"EmptyLinePutsThreeLineEndsOnTheWire", "\r\n", 0, R"(
            expect "\r\n\r\n\r\n"
            send "IAD(config)#\r\nIAD(config)#")",
                     "\r\nIAD(config)#", "\r\n\r\n\r\n"},
        ExchangeCase{"ExitLineEchoNeedsTheLineEndAfterTheLetters", "exit\r\n", 0, R"(
            expect "\r\nexit\r\n\r\n"
            send "exit TERMINAL#exit\r\nconsole exit")",
                     "exit\r\nconsole exit", "\r\nexit\r\n\r\n"},
        ExchangeCase{"ExitEndsAtTheTerminalPrompt", "exit", 1, R"(
            expect "\r\nexit\r\n"
            send "\r\nexit\r\nTERMINAL#")",
                     "exit\r\nTERMINAL#", "\r\nexit\r\n"},
        ExchangeCase{"LeftoverPromptBeforeTheEchoDoesNotEndIt", "pppoe username u password p", 0,
                     R"(
            expect "p\r\n"
            send "IAD(config)#\r\n"
            sleep 30ms
            send "pppoe username u password p\r\nIAD(config)#")",
                     "pppoe username u password p\r\nIAD(config)#",
                     "\r\npppoe username u password p\r\n"},
        ExchangeCase{"NoEchoReturnsEverythingAfterSilence", "ipaddress dhcp", 1, R"(
            expect "dhcp\r\n"
            send "% Unknown command [Y|N]:")",
                     "% Unknown command [Y|N]:", "\r\nipaddress dhcp\r\n", ExchangeEnd::Silent},
        // The answers go out at once; zero bytes are no text, even inside the echo and the
        // marker.
        ExchangeCase{
            "TelnetCommandsAnsweredZeroBytesDropped", "ipaddress dhcp", 1, R"(
            expect "dhcp\r\n"
            send "\xFF\xFB\x01\xFF\xFB\x03ipaddress\0 dhcp\r\n\0Sure? [Y|\0N]:\0"
            expect "\xFF\xFD\x01\xFF\xFD\x03")",
            "ipaddress dhcp\r\nSure? [Y|N]:", "\r\nipaddress dhcp\r\n\xFF\xFD\x01\xFF\xFD\x03"},
        ExchangeCase{"DripFedReplySplitsEchoAndMarkerAcrossReads", "ipaddress dhcp", 1, R"(
            expect "dhcp\r\n"
            drip "\r\nipaddress dhcp\r\nSure? [Y|N]:")",
                     "ipaddress dhcp\r\nSure? [Y|N]:", "\r\nipaddress dhcp\r\n"}),
    RowName);

TEST_F(ChannelTest, ExchangePausesAfterEachSendBeforeItsFirstPoll) {
    Play(R"(
        expect "dhcp\r\n"
        send "ipaddress dhcp\r\n[Y|N]:")");
    CIadSocket socket;
    ASSERT_EQ(socket.Create(), 1);
    socket.Connect("127.0.0.1", ChannelSeam().port);
    socket.Exchange("ipaddress dhcp", 1);
    // The empty polls after them sleep no pause of their own: they wait for the reply.
    EXPECT_EQ(sleeps, (std::vector<int>{100, 100, 100}));
}

TEST_F(ChannelTest, LinkAlreadyLostEndsAtTheFirstEmptyPollAfterTheSends) {
    Play("expect \"dhcp\\r\\n\"\nsilence");
    CIadSocket socket;
    ASSERT_EQ(socket.Create(), 1);
    socket.Connect("127.0.0.1", ChannelSeam().port);
    g_linkLost = 1;
    const ExchangeResult result = socket.Exchange("ipaddress dhcp", 1, waits::kExchange);
    EXPECT_EQ(result.reply, "");
    EXPECT_EQ(result.end, ExchangeEnd::LinkLost);
    EXPECT_EQ(sleeps, (std::vector<int>{100, 100, 100}));
    socket.Close();
    EXPECT_EQ(Received(), std::vector<std::string>{"\r\nipaddress dhcp\r\n"});
}

// In real time: the link monitor's word ends an exchange that waits for a silent device the
// moment it comes, not when the two minutes of silence are up.
TEST_F(ChannelTest, LinkLostWhileWaitingEndsTheExchangeAtOnce) {
    Play("expect \"dhcp\\r\\n\"\nsilence");
    ChannelSeam().now = {};
    ChannelSeam().sleep = {};
    ChannelSeam().idle = {};
    CIadSocket socket;
    ASSERT_EQ(socket.Create(), 1);
    socket.Connect("127.0.0.1", ChannelSeam().port);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::thread monitor([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // after the pauses
        RaiseLinkLost();
    });
    const ExchangeResult result = socket.Exchange("ipaddress dhcp", 1, waits::kExchange);
    const Clock::duration took = Clock::now() - start;
    monitor.join();
    EXPECT_EQ(result.end, ExchangeEnd::LinkLost);
    EXPECT_GE(took, std::chrono::milliseconds(600));
    EXPECT_LT(took, std::chrono::seconds(10)) << "the exchange waited out its silence";
    socket.Close();
    EXPECT_EQ(Received(), std::vector<std::string>{"\r\nipaddress dhcp\r\n"});
}

TEST_F(ChannelTest, ResetAfterTheSendsReturnsWithoutReading) {
    Play(R"(
        expect "dhcp\r\n"
        reset)");
    CIadSocket socket;
    ASSERT_EQ(socket.Create(), 1);
    socket.Connect("127.0.0.1", ChannelSeam().port);
    // The device resets once it has the command's final line end, so the pause after that last
    // send must take real time for the reset to arrive before the first read.
    ChannelSeam().sleep = [](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    const ExchangeResult result = socket.Exchange("ipaddress dhcp", 1, waits::kExchange);
    EXPECT_EQ(result.reply, "");
    EXPECT_EQ(result.end, ExchangeEnd::Closed);
    // The error that ended the exchange is still there for the caller to examine afterwards.
    EXPECT_TRUE(IsStoppingError(CAsyncSocket::LastSocketError()));
}

// A long reply before the marker comes back by its ends, with how much was left out between
// them; one that reaches the collector's limit ends the wait there, however much more follows.
// What the reply holds is told exactly either way.
struct LargeReplyCase {
    const char* name;
    int pieces;  // of 16 bytes between the echo and the marker
    size_t size;
    const char* last;  // the reply's last bytes
    ExchangeEnd end;
};

using named_rows::PrintTo;

class LargeReply : public ChannelTest, public ::testing::WithParamInterface<LargeReplyCase> {};

TEST_P(LargeReply, IsKeptByItsEndsUpToTheLimit) {
    const LargeReplyCase& c = GetParam();
    Play(R"(
        expect "dhcp\r\n"
        send "ipaddress dhcp\r\n"
        repeat )" +
         std::to_string(c.pieces) + R"( "0123456789abcdef"
        send "[Y|N]:")");
    CIadSocket socket;
    ASSERT_EQ(socket.Create(), 1);
    socket.Connect("127.0.0.1", ChannelSeam().port);
    const std::string_view lookFor[] = {"[Y|N]:", "0123456789abcdef0", "ipaddress dhcp\r\n0"};
    const ExchangeResult result =
        socket.Exchange("ipaddress dhcp", 1, waits::kExchange, {}, lookFor);
    EXPECT_EQ(result.reply.size() + result.leftOut, c.size);
    EXPECT_LE(result.reply.size(), ReplyCollector::kKeptMost);
    EXPECT_EQ(result.leftOut == 0, c.size <= ReplyCollector::kKeptMost);
    EXPECT_EQ(result.reply.substr(0, 16), "ipaddress dhcp\r\n");
    EXPECT_TRUE(result.reply.ends_with(c.last));
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.holds, (std::vector<bool>{c.end == ExchangeEnd::Found, true, true}));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeReply,
    ::testing::Values(LargeReplyCase{"TwoMiBBeforeTheMarker", 131072, 16u + (2u << 20) + 6u,
                                     "[Y|N]:", ExchangeEnd::Found},
                      LargeReplyCase{"FourMiBBeforeTheMarker", 262144, 16u + (4u << 20) + 6u,
                                     "[Y|N]:", ExchangeEnd::Found},
                      LargeReplyCase{"ReachesTheLimit", 1048576, ReplyCollector::kLimit, "cdef",
                                     ExchangeEnd::TooLarge}),
    RowName);
