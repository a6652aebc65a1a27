/*
 * Plays a scenario as a TCP server on one background thread. Each pass of its poll loop accepts,
 * relistens when a restart is due, reads, advances the players, drops the ended ones and
 * publishes. An accepted connection gets a ConnectionPlayer and, while any remain, the next
 * script. Players report through the PlayerHost calls, which fill logs and failures under a mutex
 * for the public methods to read or wait on. SetNoDelay and SetObserver must come before Start,
 * because the thread reads their values without the lock.
 */
#include "tools/fake_iad/fake_iad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "tools/fake_iad/connection_player.h"
#include "tools/fake_iad/sys_error.h"

namespace fakeiad {

using std::chrono::milliseconds;

// The server: listens, accepts, and drives every connection's player from one poll loop.
struct FakeIad::Impl final : PlayerHost {
    // Players keep pointers into its connections vector, so the vector must not change once the
    // server runs.
    Scenario scenario;
    std::string bindAddress;
    uint16_t port = 0;
    bool noDelay = false;

    // Owned by the server thread once it runs.
    int listenFd = -1;
    int wakeFd = -1;
    // Set from a restart until listening works again; it holds Done back while the port is closed.
    bool listenerDown = false;
    Clock::time_point relistenAt;
    size_t nextScript = 0;
    // A list keeps its elements in place, so the pointers PollOnce gathers stay valid when
    // AcceptAll adds connections before they are used.
    std::list<ConnectionPlayer> connections;
    std::thread thread;
    std::function<void()> observer;

    // Guards logs, failures, done and stopping. It is not recursive, and Fail, Record and Ended
    // lock it themselves, so none of them may be called with it held.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<ConnectionLog> logs;
    std::vector<std::string> failures;
    bool done = false;
    bool stopping = false;
    bool started = false;

    ~Impl() {
        if (listenFd >= 0)
            close(listenFd);
        if (wakeFd >= 0)
            close(wakeFd);
    }

    void Fail(std::string what) override {
        std::lock_guard lock(mutex);
        failures.push_back(std::move(what));
    }

    void Record(size_t connection, std::string_view received) override {
        std::lock_guard lock(mutex);
        logs[connection].received.append(received);
    }

    void Ended(size_t connection, bool closedByPeer) override {
        std::lock_guard lock(mutex);
        logs[connection].closedByPeer = closedByPeer;
    }

    void StopListening(Clock::time_point at) override {
        if (listenFd >= 0) {
            close(listenFd);
            listenFd = -1;
        }
        listenerDown = true;
        relistenAt = at;
    }

    bool Listen(std::string* error) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        if (inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) {
            *error = "not an IPv4 address: " + bindAddress;
            return false;
        }
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *error = Errno("socket");
            return false;
        }
        int one = 1;
        // Lets a restart bind the same port again while earlier connections linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            *error = Errno("bind " + bindAddress + ":" + std::to_string(port));
            close(fd);
            return false;
        }
        if (listen(fd, 16) != 0) {
            *error = Errno("listen");
            close(fd);
            return false;
        }
        if (port == 0) {  // only the first time: a restart listens on the same port
            socklen_t len = sizeof addr;
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
            port = ntohs(addr.sin_port);
        }
        listenFd = fd;
        return true;
    }

    void AcceptAll() {
        while (listenFd >= 0) {
            sockaddr_in local{};
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                    errno != ECONNABORTED)
                    Fail(Errno("accept"));
                return;
            }
            if (noDelay) {
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            socklen_t len = sizeof local;
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);

            size_t index = 0;
            {
                // The log entry must exist before the player does, because Record and Ended index
                // logs with the number taken here. The lock ends with this block, before Fail can
                // be reached below.
                std::lock_guard lock(mutex);
                index = logs.size();
                ConnectionLog log;
                log.localAddress = text;
                log.localPort = ntohs(local.sin_port);
                logs.push_back(std::move(log));
            }
            changed.notify_all();
            const bool scripted = nextScript < scenario.connections.size();
            // With two scripts, the third connection has index 2, gets a null script, is still
            // recorded, and adds a failure.
            connections.emplace_back(*this, fd, index,
                                     scripted ? &scenario.connections[nextScript++] : nullptr);
            if (!scripted)
                Fail("connection " + std::to_string(index) + ": accepted beyond the scenario's " +
                     std::to_string(scenario.connections.size()) + " connection(s)");
        }
    }

    bool Done() const {
        return nextScript >= scenario.connections.size() && connections.empty() && !listenerDown;
    }

    // The poll time-out: until the next deadline of any running step or of the restart.
    int NextTimeout() const {
        // relistenAt counts only while the listener is down; otherwise the first running deadline
        // replaces it.
        bool haveDeadline = listenerDown;
        Clock::time_point next = relistenAt;
        for (const auto& c : connections) {
            Clock::time_point deadline;
            if (c.Waiting(&deadline) && (!haveDeadline || deadline < next)) {
                next = deadline;
                haveDeadline = true;
            }
        }
        if (!haveDeadline)
            return -1;
        // Rounding up keeps poll from returning just before the deadline and spinning: 1.2 ms left
        // gives 2. A deadline already past gives 0, and a longer wait is cut to 60000, after which
        // the next pass computes the rest.
        auto wait = std::chrono::ceil<milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
    }

    // Waits for input, a writable socket, a new connection or a deadline, and takes in what
    // came; false when the server is to stop.
    bool PollOnce(std::vector<pollfd>& fds, std::vector<ConnectionPlayer*>& polled) {
        const int timeout = NextTimeout();
        fds.clear();
        polled.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        if (listenFd >= 0)
            fds.push_back({listenFd, POLLIN, 0});
        // Players start at 2 with the listener open and at 1 without it, so polled[i] matches
        // fds[base + i], and base == 2 tells below that fds[1] is the listener.
        const size_t base = fds.size();
        for (auto& c : connections) {
            // POLLOUT is asked for only with output queued; an idle socket is usually writable and
            // would make poll return at once.
            short events = POLLIN | POLLRDHUP | (c.OutPending() ? POLLOUT : 0);
            fds.push_back({c.Fd(), events, 0});
            polled.push_back(&c);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            Fail(Errno("poll"));
            return false;
        }
        if (fds[0].revents & POLLIN) {
            std::lock_guard lock(mutex);
            if (stopping)
                return false;
        }
        if (base == 2 && (fds[1].revents & POLLIN))
            AcceptAll();
        RelistenWhenDue();
        for (size_t i = 0; i < polled.size(); ++i) {
            short revents = fds[base + i].revents;
            // Hang-ups and errors go through a read too, since recv reports them and lets the
            // player finish. Writable sockets need nothing here: Advance flushes them.
            if (revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))
                polled[i]->ReadAvailable();
        }
        return true;
    }

    void RelistenWhenDue() {
        if (!listenerDown || Clock::now() < relistenAt)
            return;
        std::string error;
        if (Listen(&error)) {
            listenerDown = false;
        } else {
            // Stays down, so the scenario never counts as done; try again later.
            Fail("listen again after restart: " + error);
            relistenAt = Clock::now() + milliseconds(60000);
        }
    }

    // Drops the connections that have ended; how many there were.
    size_t ReapEnded() {
        size_t ended = 0;
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->Closed()) {
                it = connections.erase(it);
                ++ended;
            } else {
                ++it;
            }
        }
        return ended;
    }

    // Tells the waiters and the observer when a connection ended or the scenario got done.
    void Publish(size_t ended) {
        bool nowDone = Done();
        bool notify = ended > 0;
        {
            std::lock_guard lock(mutex);
            // The scenario can become done without a connection ending in this pass, when a
            // restart's listener comes back after the last one has gone. A connection beyond the
            // scenario turns done false again.
            if (nowDone && !done)
                notify = true;
            done = nowDone;
        }
        // The lock is released by now, so the observer may call Transcript, Received or Failures.
        // It must not call Stop, which would join the thread it runs on.
        if (notify) {
            changed.notify_all();
            if (observer)
                observer();
        }
    }

    void Run() {
        std::vector<pollfd> fds;
        std::vector<ConnectionPlayer*> polled;
        while (PollOnce(fds, polled)) {
            // Every open connection, the newly accepted ones included, plays on.
            for (auto& c : connections)
                c.Advance();
            Publish(ReapEnded());
        }
        // Stopping: keep what has already arrived, then drop everything.
        for (auto& c : connections) {
            // ReadAvailable finishes the player itself when it meets the peer's close. A
            // connection still open returns true and is ended here, logged as not closed by the
            // peer.
            if (!c.Closed() && c.ReadAvailable(true))
                c.Finish(false);
        }
        connections.clear();
        if (listenFd >= 0) {
            close(listenFd);
            listenFd = -1;
        }
        changed.notify_all();
    }
};

FakeIad::FakeIad(Scenario scenario, std::string bindAddress, uint16_t port)
    : impl_(std::make_unique<Impl>()) {
    impl_->scenario = std::move(scenario);
    // An empty scenario gets one empty script, so one client is recorded until it closes and is
    // not reported as beyond the scenario. Without it Done would hold from the start.
    if (impl_->scenario.connections.empty())
        impl_->scenario.connections.emplace_back();
    impl_->bindAddress = std::move(bindAddress);
    impl_->port = port;
}

FakeIad::~FakeIad() {
    Stop();
}

bool FakeIad::Start(std::string* error) {
    std::string scratch;
    if (!error)
        error = &scratch;
    if (impl_->started) {
        *error = "already started";
        return false;
    }
    impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wakeFd < 0) {
        *error = Errno("eventfd");
        return false;
    }
    // Listening before the thread exists returns a bind error to the caller and lets Port give the
    // real number once Start returns.
    if (!impl_->Listen(error))
        return false;
    impl_->started = true;
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

void FakeIad::SetNoDelay(bool on) {
    impl_->noDelay = on;
}

uint16_t FakeIad::Port() const {
    return impl_->port;
}

bool FakeIad::WaitDone(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->done; });
}

bool FakeIad::WaitConnections(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->logs.size() >= n; });
}

void FakeIad::Stop() {
    // Holds before Start and after an earlier Stop, so the destructor can call this in either
    // case.
    if (!impl_->thread.joinable())
        return;
    {
        // Set before the write, so that the loop finds it on waking. The eventfd is never read and
        // stays readable, so a wake-up between two polls is not missed.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(impl_->wakeFd, &one, sizeof one);
    impl_->thread.join();
}

std::vector<ConnectionLog> FakeIad::Transcript() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->logs;
}

std::string FakeIad::Received(size_t connection) const {
    std::lock_guard lock(impl_->mutex);
    return connection < impl_->logs.size() ? impl_->logs[connection].received : std::string();
}

std::vector<std::string> FakeIad::Failures() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->failures;
}

void FakeIad::SetObserver(std::function<void()> observer) {
    impl_->observer = std::move(observer);
}

}  // namespace fakeiad
