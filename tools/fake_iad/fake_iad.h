// A fake IAD: a TCP server that plays a scenario (see scenario.h) to each connection it accepts
// and records every byte it receives, so that tests can drive the real client code over a real
// socket and check exactly what it sent.
//
// The server runs on a thread of its own; every call here is thread-safe. Connections are served
// concurrently: a client that opens a new connection without closing the old one still meets the
// next script, and the old connection keeps being recorded until its peer closes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/fake_iad/scenario.h"

namespace fakeiad {

struct ConnectionLog {
    std::string localAddress;  // address the client connected to, e.g. "192.168.100.1"
    uint16_t localPort = 0;
    std::string received;       // every byte received on this connection, exactly
    bool closedByPeer = false;  // the client closed (or reset) it before the server did
};

class FakeIad {
  public:
    explicit FakeIad(Scenario scenario, std::string bindAddress = "127.0.0.1", uint16_t port = 0);
    ~FakeIad();  // stops and joins
    FakeIad(const FakeIad&) = delete;
    FakeIad& operator=(const FakeIad&) = delete;

    // TCP_NODELAY on every accepted connection; by default Nagle's algorithm stays on, as on
    // real telnet servers. Call before Start.
    void SetNoDelay(bool on);

    // Binds and listens, then starts the server thread; returns once connections are accepted.
    bool Start(std::string* error = nullptr);
    uint16_t Port() const;

    // True once every connection script has been played and each of those peers is gone.
    bool WaitDone(std::chrono::milliseconds timeout);
    // True once at least n connections have been accepted.
    bool WaitConnections(size_t n, std::chrono::milliseconds timeout);
    // Reads what is already queued on open connections, then closes everything. Never blocks
    // on a peer, whether it reads or not.
    void Stop();

    std::vector<ConnectionLog> Transcript() const;
    std::string Received(size_t connection = 0) const;  // "" for a connection not accepted
    // Expect time-outs, expects left unmet when the peer went away, connections beyond the
    // scenario, socket errors; each names the connection and the scenario line.
    std::vector<std::string> Failures() const;

    // Called on the server thread whenever a connection has ended and when the scenario is
    // done. Set it before Start.
    void SetObserver(std::function<void()> observer);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fakeiad
