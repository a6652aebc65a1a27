#include "channel/iad_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "base/settings.h"
#include "channel/socket_errors.h"
#include "loopback_listener.h"

namespace {

// A loopback peer: a listening socket on an ephemeral port and the one connection it accepts.
class LoopbackPeer {
  public:
    // -1 stands for no connection. CloseOrderly puts it back, so a descriptor is not closed a
    // second time here.
    ~LoopbackPeer() {
        if (peer >= 0)
            close(peer);
    }

    void Accept() {
        peer = listener.Accept();
        ASSERT_GE(peer, 0);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    void CloseOrderly() {
        close(peer);
        peer = -1;
    }
    void Reset() {
        // Lingering switched on with a time of zero makes close drop the connection with a reset
        // instead of an orderly end of stream.
        linger hard{1, 0};
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        CloseOrderly();
    }
    std::string ReadAvailable() {
        std::string out;
        char buf[4096];
        pollfd p{peer, POLLIN, 0};
        // Gathers bytes until 200 ms pass without any, or until the stream ends. An ended stream
        // also makes poll return 1, and the recv result of 0 then leaves the loop.
        while (poll(&p, 1, 200) == 1) {
            ssize_t n = recv(peer, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    // Must stay declared before `port`, which is initialised from it; members are initialised in
    // the order of their declaration.
    LoopbackListener listener;
    int peer = -1;
    const unsigned short port = listener.Port();
};

class IadSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The flag is global and would otherwise carry a close over from an earlier test.
        g_peerClosed = 0;
        ASSERT_EQ(socket.Create(), 1);
        ASSERT_TRUE(socket.AsyncSelect());
        socket.Connect("127.0.0.1", peer.port);
        peer.Accept();
    }

    // Polls until a chunk arrives, as the channel's waits do.
    int PollForChunk(char* buffer) {
        // Polls without pause for the most part and sleeps 100 microseconds after every 1000
        // tries, so the limit of two million tries includes 2000 short sleeps. Returns -1 if
        // nothing came by then.
        for (int i = 0; i < 2'000'000; ++i) {
            int n = socket.ReceiveChunk(buffer, CIadSocket::kChunkSize);
            if (n > 0)
                return n;
            if (i % 1000 == 999)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return -1;
    }

    // Polls until the socket has seen the peer's end of stream.
    void DrainUntilClosed(char* buffer) {
        // Throws away whatever it reads. The 20000 rounds of 100 microseconds bound the wait at
        // about two seconds, and the caller checks the flag itself.
        for (int i = 0; i < 20000 && !g_peerClosed; ++i) {
            socket.ReceiveChunk(buffer, CIadSocket::kChunkSize);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    LoopbackPeer peer;
    CIadSocket socket;
    // The 16 bytes past the chunk size leave room for a sentinel that shows a write beyond the
    // chunk.
    char buffer[CIadSocket::kChunkSize + 16] = {};
};

}  // namespace

TEST_F(IadSocketTest, AChunkNeverExceeds1024BytesAndTheRestStaysQueued) {
    peer.Send(std::string(1500, 'a'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    buffer[1024] = 'X';
    EXPECT_EQ(PollForChunk(buffer), 1024);
    EXPECT_EQ(buffer[1024], 'X');  // nothing written beyond the chunk
    EXPECT_EQ(PollForChunk(buffer), 476);
}

TEST_F(IadSocketTest, TelnetCommandsAndZeroBytesAreTakenOutAndAnsweredAtOnce) {
    peer.Send(std::string("\xFF\xFB\x01login:\r\n\0tail\0", 16));
    ASSERT_EQ(PollForChunk(buffer), 12);
    EXPECT_EQ(std::string(buffer, 12), "login:\r\ntail");
    EXPECT_EQ(peer.ReadAvailable(), "\xFF\xFD\x01");  // DO ECHO, before anything is read again
}

TEST_F(IadSocketTest, TheWindowSizeGoesOutWhenTheDeviceAsksForIt) {
    EXPECT_FALSE(socket.WindowSizeTold());
    peer.Send("\xFF\xFD\x1F");  // DO NAWS
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(socket.ReceiveChunk(buffer, 1024), -1);
    // WILL NAWS, then 512 columns by 24 rows.
    EXPECT_EQ(peer.ReadAvailable(),
              std::string("\xFF\xFB\x1F\xFF\xFA\x1F\x02\x00\x00\x18\xFF\xF0", 12));
    EXPECT_TRUE(socket.WindowSizeTold());
    ASSERT_EQ(socket.Create(), 1);  // a new connection says nothing of the old one's options
    EXPECT_FALSE(socket.WindowSizeTold());
}

TEST_F(IadSocketTest, AReadOfNothingButNegotiationIsAnEmptyPoll) {
    peer.Send("\xFF\xFD\x18");
    // The negotiation has to have arrived before the read, or the -1 would only mean that nothing
    // was there yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(socket.ReceiveChunk(buffer, 1024), -1);
    EXPECT_EQ(peer.ReadAvailable(), "\xFF\xFC\x18");  // WONT TTYPE
    EXPECT_FALSE(IsStoppingError(CAsyncSocket::LastSocketError()));
}

// The kernel goes back to delayed acknowledgements once the connection looks interactive (a
// send soon after a read); a device with Nagle's algorithm on would then hold its prompt
// until the delayed acknowledgement of its echo.
TEST_F(IadSocketTest, EveryReadThatBringsBytesArmsTheQuickAcknowledgement) {
    auto quickAck = [this] {
        // Starting at -1 keeps a failed getsockopt from looking like an armed option.
        int on = -1;
        socklen_t len = sizeof on;
        getsockopt(socket.Handle(), IPPROTO_TCP, TCP_QUICKACK, &on, &len);
        return on;
    };
    // Each round sends right after reading, which makes the connection look interactive. The next
    // read must therefore arm the option again; setting it once would not last.
    for (int round = 0; round < 3; ++round) {
        peer.Send("IAD>");
        ASSERT_EQ(PollForChunk(buffer), 4);
        EXPECT_EQ(quickAck(), 1) << "round " << round;
        socket.SendLine("enable");
        EXPECT_EQ(peer.ReadAvailable(), "enable\r\n");
    }
}

TEST_F(IadSocketTest, EveryIacOfALineIsDoubledOnTheWire) {
    // The literal is split because `b` is a hexadecimal digit and would otherwise be read as part
    // of the `\xFF` escape.
    socket.SendLine(
        "a\xFF"
        "b");
    EXPECT_EQ(peer.ReadAvailable(),
              "a\xFF\xFF"
              "b\r\n");
}

// An orderly end of stream sets `g_peerClosed` but leaves the last error at EAGAIN, so later reads
// look just like a quiet line. Code that has to notice such a close must look at the flag, not at
// the error.
TEST_F(IadSocketTest, OrderlyCloseLeavesTheLastErrorAndGivesEmptyPolls) {
    EXPECT_EQ(socket.ReceiveChunk(buffer, 1024), -1);
    EXPECT_EQ(CAsyncSocket::LastSocketError(), EAGAIN);
    peer.Send("bye");
    ASSERT_EQ(PollForChunk(buffer), 3);
    peer.CloseOrderly();
    DrainUntilClosed(buffer);
    EXPECT_EQ(g_peerClosed, 1);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(socket.ReceiveChunk(buffer, 1024), -1);
    EXPECT_EQ(CAsyncSocket::LastSocketError(), EAGAIN);
    EXPECT_FALSE(IsStoppingError(CAsyncSocket::LastSocketError()));
}

TEST_F(IadSocketTest, PeerCloseIsFoundWhileUnreadBytesAreStillQueued) {
    peer.Send("(config)#");
    peer.CloseOrderly();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Finds the close without consuming anything, so a prompt sent just before it can still be
    // read.
    socket.PollPeerClosed();
    EXPECT_EQ(g_peerClosed, 1);
    EXPECT_EQ(PollForChunk(buffer), 9);  // the queued bytes are still there to read
}

TEST_F(IadSocketTest, ResetIsAStoppingErrorAndSetsPeerClosed) {
    peer.Send("x");
    ASSERT_EQ(PollForChunk(buffer), 1);
    peer.Reset();
    int last = 0;
    // The reset may take a moment to arrive, so this polls for about two seconds at most and stops
    // at the first stopping error.
    for (int i = 0; i < 20000; ++i) {
        socket.ReceiveChunk(buffer, 1024);
        last = CAsyncSocket::LastSocketError();
        if (IsStoppingError(last))
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(last, ECONNRESET);
    EXPECT_EQ(g_peerClosed, 1);
}

TEST_F(IadSocketTest, SendToAClosedPeerFailsWithoutEndingTheProcess) {
    peer.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int result = 0;
    // A send may still be accepted before the loss shows, hence up to ten tries. Reaching the
    // checks at all proves that no SIGPIPE ended the process.
    for (int i = 0; i < 10 && result != -1; ++i)
        result = socket.Send("enable", 6);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(IsStoppingError(CAsyncSocket::LastSocketError()));
}

// A connection that never came about has no peer to close it, so PollPeerClosed must leave the
// flag at 0 and reads must stay empty polls.
TEST(IadSocket, RefusedConnectGivesOnlyEmptyPollsAndIsNoPeerClose) {
    g_peerClosed = 0;
    LoopbackListener closedPort(LoopbackListener::Kind::Refusing);
    const unsigned short port = closedPort.Port();

    CIadSocket socket;
    ASSERT_EQ(socket.Create(), 1);
    socket.Connect("127.0.0.1", port);
    char buffer[1024];
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(socket.ReceiveChunk(buffer, 1024), -1);
    socket.PollPeerClosed();
    EXPECT_EQ(g_peerClosed, 0);
}

TEST(IadSocket, HostNamesAreResolved) {
    LoopbackPeer peer;
    CIadSocket socket;
    ASSERT_EQ(socket.Create(), 1);
    EXPECT_TRUE(socket.Connect("localhost", peer.port));
    peer.Accept();
}

TEST(SocketErrors, StoppingErrorsAreTheConnectionLosses) {
    for (int code : {ENETDOWN, ECONNABORTED, ECONNRESET, ETIMEDOUT, EPIPE})
        EXPECT_TRUE(IsStoppingError(code)) << code;
    // These are no losses of an established connection: EAGAIN is an empty poll, EINPROGRESS a
    // connect still under way, and ECONNREFUSED a connect that failed.
    for (int code : {0, EAGAIN, EINPROGRESS, ECONNREFUSED, EHOSTUNREACH, EINTR})
        EXPECT_FALSE(IsStoppingError(code)) << code;
}
