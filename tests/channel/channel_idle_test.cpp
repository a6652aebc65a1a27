// What ends a wait of the channel that has nothing to read: bytes from the device, another
// thread's word on the wake-up descriptor, the connection coming to stand while it is being
// made, or else its time; with and without a front end's keep-alive, whose slices must not
// change any of that.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "channel/async_socket.h"
#include "channel/channel_keep_alive.h"
#include "channel/channel_seams.h"
#include "loopback_listener.h"
#include "named_rows.h"

namespace {

using Clock = std::chrono::steady_clock;

// The one event a row lets happen during the wait; Time means that nothing happens and the wait
// has to run out.
enum class Ender { Bytes, Wake, Connection, Time };

struct IdleCase {
    const char* name;
    Ender ender;
    bool keepAlive;
};

using named_rows::PrintTo;

// Each row gets its own listener, socket and wake-up descriptor, so nothing left readable by one
// wait can end the next.
class IdleEnds : public ::testing::TestWithParam<IdleCase> {
  protected:
    void SetUp() override {
        ResetChannelSeams();
        if (GetParam().keepAlive)
            SetChannelKeepAlive([this] { ++keptAlive; });
    }
    void TearDown() override {
        // The callback holds this fixture's address, so it is taken out before the fixture goes.
        SetChannelKeepAlive({});
        if (peer >= 0)
            close(peer);
        close(wake);
    }

    LoopbackListener listener;
    CAsyncSocket socket;
    // Stays -1 in the Connection rows, which never accept, and TearDown then has no peer to close.
    int peer = -1;
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int keptAlive = 0;
};

}  // namespace

TEST_P(IdleEnds, OnlyForWhatItWatches) {
    const IdleCase& c = GetParam();
    ASSERT_EQ(socket.Create(), 1);
    ASSERT_TRUE(socket.Connect("127.0.0.1", listener.Port()));
    // These rows skip the accept and the check below, so the wait starts on a socket whose
    // connection may still be on its way.
    const bool connecting = c.ender == Ender::Connection;
    if (!connecting) {
        peer = listener.Accept();
        ASSERT_GE(peer, 0);
        // The connection may stand a moment after Connect returns, so a first "no" is asked once
        // more after 50 ms.
        ASSERT_TRUE(socket.IsConnected() || [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return socket.IsConnected();
        }());
    }
    // The 100 ms let the main thread enter its wait first. In the Connection and Time rows the
    // thread does nothing after its sleep.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (c.ender == Ender::Bytes) {
            EXPECT_EQ(write(peer, "x", 1), 1);
        } else if (c.ender == Ender::Wake) {
            eventfd_write(wake, 1);
        }
    });
    // The 20 s are far above the 10 s limit checked below, so an event that was missed cannot look
    // like one that was noticed.
    const int waitMs = c.ender == Ender::Time ? 300 : 20'000;
    const Clock::time_point start = Clock::now();
    const bool woken = ChannelIdle(socket.Handle(), waitMs, {connecting, wake});
    const Clock::duration took = Clock::now() - start;
    // No ASSERT may stand between the thread's start and this join: an early return would destroy
    // a joinable thread and end the process.
    other.join();

    // Only the wake-up descriptor makes the result true; bytes, a standing connection and time
    // running out all give false.
    EXPECT_EQ(woken, c.ender == Ender::Wake);
    if (c.ender == Ender::Time) {
        // A writable socket that is not being connected wakes nothing.
        EXPECT_GE(took, std::chrono::milliseconds(300));
    } else {
        EXPECT_LT(took, std::chrono::seconds(10)) << "it waited out its time";
    }
    // A loopback connection can stand at once and leave no time for three calls. The other rows
    // wait about 100 ms or longer.
    if (c.keepAlive && c.ender != Ender::Connection) {
        EXPECT_GE(keptAlive, 3) << "the front end was kept alive all along";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, IdleEnds,
                         ::testing::Values(IdleCase{"Bytes", Ender::Bytes, false},
                                           IdleCase{"WakeUp", Ender::Wake, false},
                                           IdleCase{"ConnectionStands", Ender::Connection, false},
                                           IdleCase{"TimeAlone", Ender::Time, false},
                                           IdleCase{"BytesKeptAlive", Ender::Bytes, true},
                                           IdleCase{"WakeUpKeptAlive", Ender::Wake, true},
                                           IdleCase{"ConnectionStandsKeptAlive", Ender::Connection,
                                                    true},
                                           IdleCase{"TimeAloneKeptAlive", Ender::Time, true}),
                         RowName);
