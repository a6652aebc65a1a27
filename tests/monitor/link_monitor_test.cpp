/*
 * Drives the link monitor through scripted passes and checks its log, failure count, wake-up and
 * fatal ends without real ICMP traffic. A test sets its seams first, because RunLinkMonitor
 * returns only when the run is over. The script decides what a pass's send and reads give, and the
 * fixture's sleep seam notes the count and the flag as the pass ends. A run stops when the top of
 * a pass finds three or more failures, after 10,000 passes, or at a fatal end.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/link_lost.h"
#include "monitor/worker_thread.h"
#include "monitor_fixture.h"
#include "named_rows.h"

namespace {

using R = Read;

// failuresAfterPass has one entry for each pass that runs, so its length is also the expected
// number of sends and pauses.
struct CountCase {
    const char* name;
    std::vector<PassScript> passes;  // after them every pass times out
    std::vector<int> failuresAfterPass;
    std::string log;  // after the header
};
using named_rows::PrintTo;

class FailureCount : public MonitorTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(FailureCount, RaisesTheFlagAtTheTopOfThePassThatFindsThree) {
    const CountCase& c = GetParam();
    // A stopped clock: the scripted reply comes back in the millisecond its request was built,
    // however slowly this build runs.
    MonitorSeam().tickCount = [] { return 5000u; };
    // Past the listed passes the default PassScript applies: the send goes and its one read times
    // out. Every case therefore ends by itself, at most three passes after its script runs out.
    ScriptedSocket& socket = UseScript([&](int pass) {
        return pass < static_cast<int>(c.passes.size()) ? c.passes[pass] : PassScript{};
    });
    RunLinkMonitor();
    EXPECT_EQ(failuresAfterPass, c.failuresAfterPass);
    EXPECT_EQ(g_linkLost.load(), 1);
    // A time-out of 0 makes poll only look, so the descriptor must already be readable when the
    // run returns.
    pollfd wake{LinkLostWakeFd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 1) << "a waiting exchange is not woken";
    // Even the pause after the pass that reached three saw the flag down, so the raise belongs to
    // the next pass, ahead of its send.
    EXPECT_EQ(flagDuringPass, std::vector<int>(c.failuresAfterPass.size(), 0));
    EXPECT_EQ(socket.sent.size(), c.failuresAfterPass.size()) << "no send in the last pass";
    EXPECT_EQ(socket.extraReads, 0) << "read again after the step had ended";
    EXPECT_EQ(pauses, std::vector<int>(c.failuresAfterPass.size(), 1000));
    EXPECT_EQ(LogAfterHeader(), c.log);
}

// A plain pointer, so a case that begins with two of these wraps the first in std::string; two
// pointers cannot be added.
const char* kTimeout = "Request timed out.\n";
// Each case appends the sequence number and the newline. The 0ms relies on the stopped clock, and
// TTL=64 is the default of WithIpv4Header.
const std::string kReply0 = "Reply from 127.0.0.1: bytes=32 time=0ms TTL=64 icmp_seq=";

// A failed send and a timed-out read add one each, so a pass with both adds two: the count goes 2,
// 4 and skips 3, which is why the limit has to be "three or more". A reply or a foreign datagram
// sets the count to 0, and a foreign one also lets the read go on: after 1, 2 the pass with
// Foreign, TimedOut ends at 1. A read error leaves the count alone and logs nothing, hence five
// time-out lines for seven passes in the last case.
INSTANTIATE_TEST_SUITE_P(
    Passes, FailureCount,
    ::testing::Values(
        CountCase{
            "OneAndTwoRaiseNothing",
            {{true, {R::TimedOut}}, {true, {R::TimedOut}}, {true, {R::Reply}}},
            {1, 2, 0, 1, 2, 3},
            std::string(kTimeout) + kTimeout + kReply0 + "2\n" + kTimeout + kTimeout + kTimeout},
        CountCase{"FailedSendAndTimeOutCountTwo",
                  {{false, {R::TimedOut}}, {false, {R::TimedOut}}},
                  {2, 4},
                  "Destination host unreachable.\nRequest timed out.\n"
                  "Destination host unreachable.\nRequest timed out.\n"},
        CountCase{
            "FailedSendStillReadsTheReply",
            {{false, {R::Reply}}, {true, {R::TimedOut}}, {true, {R::TimedOut}}},
            {0, 1, 2, 3},
            "Destination host unreachable.\n" + kReply0 + "0\n" + kTimeout + kTimeout + kTimeout},
        CountCase{"ForeignDatagramResetsAndWaitsAgain",
                  {{true, {R::TimedOut}}, {true, {R::TimedOut}}, {true, {R::Foreign, R::TimedOut}}},
                  {1, 2, 1, 2, 3},
                  std::string(kTimeout) + kTimeout + kTimeout + kTimeout + kTimeout},
        CountCase{
            "ForeignThenReply",
            {{true, {R::TimedOut}}, {true, {R::TimedOut}}, {true, {R::Foreign, R::Reply}}},
            {1, 2, 0, 1, 2, 3},
            std::string(kTimeout) + kTimeout + kReply0 + "2\n" + kTimeout + kTimeout + kTimeout},
        CountCase{"ReadErrorIsNotCountedAndEndsTheStep",
                  {{true, {R::TimedOut}},
                   {true, {R::Error}},
                   {true, {R::TimedOut}},
                   {true, {R::Foreign, R::Error}}},
                  {1, 1, 2, 0, 1, 2, 3},
                  std::string(kTimeout) + kTimeout + kTimeout + kTimeout + kTimeout}),
    RowName);

TEST_F(MonitorTest, EndsAfterTenThousandPassesWithTheFlagUnchanged) {
    // The last three passes bring the count to 3, which is not looked at again.
    ScriptedSocket& socket = UseScript([](int pass) {
        // Passes 0 to 9996 are answered; 9997, 9998 and 9999 time out.
        return pass < 9997 ? PassScript{true, {R::Reply}} : PassScript{true, {R::TimedOut}};
    });
    RunLinkMonitor();
    EXPECT_EQ(g_linkLost.load(), 0);
    EXPECT_EQ(socket.sent.size(), 10000u);
    EXPECT_EQ(pauses.size(), 10000u);
    EXPECT_EQ(g_echoFailures, 3);
}

TEST_F(MonitorTest, SequenceRunsOnAcrossFailedSendsAndRuns) {
    // Both runs borrow this one socket, so its record and the pass number carry on: the second run
    // plays passes 3 to 5. The failed send of pass 1 is recorded too and uses up sequence number
    // 1.
    ScriptedSocket& socket = UseScript([](int pass) {
        return pass == 1 ? PassScript{false, {R::Reply}} : PassScript{true, {R::Reply}};
    });
    int passes = 0;
    MonitorSeam().sleep = [&](int) {
        if (++passes == 3)
            g_echoFailures = 3;  // ends the run at the top of the next pass
    };
    RunLinkMonitor();
    // The sleep seam compares with exactly 3. Counting on from 3 would never match again, and the
    // second run would go on to its 10,000th pass.
    passes = 0;
    ClearLinkLost();
    RunLinkMonitor();  // the counter is never reset within the process
    std::vector<int> sequences;
    for (const auto& request : socket.sent)
        sequences.push_back(request[6] | request[7] << 8);
    EXPECT_EQ(sequences, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(g_echoSequence, 6);
}

TEST_F(MonitorTest, ProbesTheDestinationWithThisProcesssIdentifier) {
    uint16_t opened = 0;
    ScriptedSocket& socket = UseScript([](int) { return PassScript{true, {R::TimedOut}}; });
    // Keeps a copy of the seam set by UseScript; calling the seam itself from its replacement
    // would recurse without end.
    auto open = MonitorSeam().openSocket;
    MonitorSeam().openSocket = [&](uint16_t identifier) {
        opened = identifier;
        return open(identifier);
    };
    RunLinkMonitor();
    // Only the low 16 bits fit the ICMP identifier, while g_echoIdentifier keeps the whole id.
    // Process 70000 (0x11170) opens with 0x1170 and sends the bytes 70 11.
    const auto pid = static_cast<uint16_t>(getpid());
    EXPECT_EQ(opened, pid);
    EXPECT_EQ(g_echoIdentifier, static_cast<uint32_t>(getpid()));
    ASSERT_FALSE(socket.sent.empty());
    EXPECT_EQ(socket.sent[0][4] | socket.sent[0][5] << 8, pid);
    EXPECT_EQ(socket.destinations[0].sin_family, AF_INET);
    EXPECT_EQ(socket.destinations[0].sin_port, 0);
    EXPECT_EQ(socket.destinations[0].sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(socket.receiveTimeoutMs, 1000);
    EXPECT_EQ(socket.sendTimeoutMs, 1000);
    EXPECT_EQ(err.text(), "");
    // The reverse lookup names loopback from the hosts file; the address stays dotted.
    const std::string header = out.text().substr(0, out.text().find("\n\n") + 2);
    EXPECT_TRUE(header.starts_with("Pinging ")) << header;
    EXPECT_TRUE(header.ends_with(" [127.0.0.1]: with 32 bytes of data:\n\n")) << header;
}

TEST_F(MonitorTest, DefaultDestinationIsTheIadsFirstAddress) {
    // SetUp has pointed the destination at loopback and installed a fatalEnd, so both resets are
    // needed to see the defaults. The monitor is not run here.
    ResetMonitorSeams();
    ResetMonitorConfiguration();
    EXPECT_EQ(MonitorSeam().destination, "192.168.100.1");
    EXPECT_FALSE(MonitorSeam().openSocket);
    EXPECT_FALSE(MonitorConfiguration().fatalEnd);
}

// The two errors are what the scripted setters return, 0 meaning success; the monitor prints the
// number as it got it.
struct TimeoutCase {
    const char* name;
    int receiveError, sendError;
    const char* errLog;
};

class TimeoutSetting : public MonitorTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutSetting, FailureIsWrittenAndTheMonitorGoesOn) {
    const TimeoutCase& c = GetParam();
    // Every pass times out, so a run that survives the failed setting sends exactly three
    // requests.
    ScriptedSocket& socket = UseScript([](int) { return PassScript{}; });
    socket.receiveTimeoutError = c.receiveError;
    socket.sendTimeoutError = c.sendError;
    RunLinkMonitor();
    EXPECT_EQ(err.text(), c.errLog);
    EXPECT_EQ(socket.sent.size(), 3u);
    EXPECT_TRUE(fatal.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, TimeoutSetting,
    ::testing::Values(TimeoutCase{"Receive", 22, 0, "failed to set recv timeout: 22\n"},
                      TimeoutCase{"Send", 0, 9, "failed to set send timeout: 9\n"},
                      TimeoutCase{"Both", 22, 9,
                                  "failed to set recv timeout: 22\n"
                                  "failed to set send timeout: 9\n"}),
    RowName);

TEST_F(MonitorTest, NoSocketIsFatal) {
    // The fixture's fatalEnd only records the message and returns, so RunLinkMonitor itself must
    // stop here, before the header and without raising the flag.
    MonitorSeam().openSocket = [](uint16_t) { return IcmpSocketResult{nullptr, 13}; };
    RunLinkMonitor();
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0].text, "socket error: 13");
    EXPECT_EQ(fatal[0].caption, "Error");
    EXPECT_EQ(fatal[0].icon, SystemMessageIcon::Error);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(g_linkLost.load(), 0);
}

TEST_F(MonitorTest, AddressThatNeitherResolvesNorParsesIsFatal) {
    ScriptedSocket& socket = UseScript([](int) { return PassScript{}; });
    MonitorSeam().destination = "999.1.1.1";  // numeric: refused without any lookup traffic
    RunLinkMonitor();
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0].text, "Unkown host");
    EXPECT_TRUE(socket.sent.empty());
    EXPECT_EQ(out.text(), "");
}

}  // namespace

namespace {

// Set by the worker as its last step, after RunLinkMonitor has returned.
std::atomic<int> g_workerDone{0};

// The wizard's way: the flag cleared, the monitor started on the worker thread, and the UI
// thread blocked in poll(2) on the wake-up beside the flag, as a waiting exchange is; it wakes
// for the raise and then sees the flag.
TEST_F(MonitorTest, FlagRaisedOnTheWorkerWakesTheWaitingThread) {
    UseScript([](int) { return PassScript{true, {R::TimedOut}}; });
    g_workerDone = 0;
    ClearLinkLost();
    pollfd wake{LinkLostWakeFd(), POLLIN, 0};
    ASSERT_GE(wake.fd, 0);
    ASSERT_TRUE(AfxBeginThread(
        [](void*) -> unsigned {
            RunLinkMonitor();
            g_workerDone.store(1);
            return 0;
        },
        nullptr));
    // The sleep seam only records, so three passes take hardly any time; the minute is just a
    // limit for a flag that never rises.
    ASSERT_EQ(poll(&wake, 1, 60'000), 1) << "the flag never rose";
    EXPECT_EQ(g_linkLost.load(), 1);
    // The wake-up comes while the worker may still be inside RunLinkMonitor. Leaving now would let
    // TearDown reset the seams and destroy the socket under it; the atomic store also makes the
    // worker's writes to failuresAfterPass visible before they are read below.
    while (g_workerDone.load() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(failuresAfterPass, (std::vector<int>{1, 2, 3}));
}

}  // namespace
