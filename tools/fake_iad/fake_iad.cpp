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
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

namespace fakeiad {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How much of a repeat is queued at a time, so that huge outputs never sit in memory whole.
constexpr size_t kRepeatChunk = 256 * 1024;
// Upper bound of one read burst, so that one busy client cannot starve the others.
constexpr size_t kReadBurst = 1024 * 1024;
// How much of the recent input a failure message quotes.
constexpr size_t kQuoteTail = 200;

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::string Quote(std::string_view bytes) {
    if (bytes.size() > kQuoteTail)
        return "...\"" + EscapeBytes(bytes.substr(bytes.size() - kQuoteTail)) + "\"";
    return "\"" + EscapeBytes(bytes) + "\"";
}

struct Connection {
    int fd = -1;
    size_t index = 0;
    const std::vector<Step>* script = nullptr;  // null beyond the scenario
    size_t pc = 0;
    bool scriptDone = false;
    bool writeShut = false;
    bool closed = false;
    bool echo = false;
    std::vector<const Step*> answers;  // line rules in force, first fit wins
    std::string line;                  // the received line not yet ended by CR LF

    std::string out;  // queued output; out[outPos..] is still to be written
    size_t outPos = 0;
    std::string window;   // received since the previous expect matched
    size_t searched = 0;  // window[..searched) holds no complete match

    bool timing = false;  // a deadline of the current step is running
    Clock::time_point deadline;
    uint64_t repeatLeft = 0;
    size_t phase = 0;  // progress inside the current step (repeat, drip)

    bool OutPending() const { return outPos < out.size(); }
};

}  // namespace

struct FakeIad::Impl {
    Scenario scenario;
    std::string bindAddress;
    uint16_t port = 0;

    // Owned by the server thread once it runs.
    int listenFd = -1;
    int wakeFd = -1;
    bool listenerDown = false;
    Clock::time_point relistenAt;
    size_t nextScript = 0;
    std::list<Connection> connections;
    std::thread thread;
    std::function<void()> observer;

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

    void Fail(std::string what) {
        std::lock_guard lock(mutex);
        failures.push_back(std::move(what));
    }

    std::string Where(const Connection& c, const Step* step) const {
        std::string s = "connection " + std::to_string(c.index);
        if (step)
            s += ", line " + std::to_string(step->line);
        return s;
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
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            *error = Errno(("bind " + bindAddress + ":" + std::to_string(port)).c_str());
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
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            socklen_t len = sizeof local;
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);

            Connection& c = connections.emplace_back();
            c.fd = fd;
            {
                std::lock_guard lock(mutex);
                c.index = logs.size();
                ConnectionLog log;
                log.localAddress = text;
                log.localPort = ntohs(local.sin_port);
                logs.push_back(std::move(log));
            }
            changed.notify_all();
            if (nextScript < scenario.connections.size()) {
                c.script = &scenario.connections[nextScript++];
            } else {
                c.scriptDone = true;
                Fail(Where(c, nullptr) + ": accepted beyond the scenario's " +
                     std::to_string(scenario.connections.size()) + " connection(s)");
            }
        }
    }

    // Ends the connection; `byPeer` when the client closed or reset it. It counts as closed by
    // the peer only where the server had not closed its own side first.
    void Finish(Connection& c, bool byPeer) {
        if (c.closed)
            return;
        if (byPeer && !c.scriptDone) {
            // The last bytes may arrive together with the close: the expects they meet are
            // met, and only the first one they do not meet is a failure.
            const auto& script = *c.script;
            for (size_t i = c.pc; i < script.size(); ++i) {
                if (script[i].kind != StepKind::Expect)
                    continue;
                size_t at = c.window.find(script[i].bytes);
                if (at != std::string::npos) {
                    c.window.erase(0, at + script[i].bytes.size());
                    continue;
                }
                Fail(Where(c, &script[i]) + ": peer closed before expect " +
                     Quote(script[i].bytes) +
                     "; received since the previous expect: " + Quote(c.window));
                break;
            }
        }
        close(c.fd);
        c.fd = -1;
        c.closed = true;
        std::lock_guard lock(mutex);
        logs[c.index].closedByPeer = byPeer && !c.writeShut;
    }

    // Reads what is queued; returns false once the connection has ended.
    bool ReadAvailable(Connection& c, bool wholeQueue = false) {
        char buffer[65536];
        size_t total = 0;
        while (wholeQueue || total < kReadBurst) {
            ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                total += n;
                std::string_view data(buffer, n);
                {
                    std::lock_guard lock(mutex);
                    logs[c.index].received.append(data);
                }
                if (!c.scriptDone)  // nothing is matched any more once the script has ended
                    c.window.append(data);
                if (c.echo && !c.writeShut)
                    c.out.append(data);
                if (!c.answers.empty())
                    AnswerLines(c, data);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (n < 0 && errno != ECONNRESET)
                Fail(Where(c, nullptr) + ": " + Errno("recv"));
            Finish(c, true);
            return false;
        }
        return true;
    }

    // Ends received lines and queues the reply of the first rule that fits each one.
    void AnswerLines(Connection& c, std::string_view data) {
        for (char byte : data) {
            c.line.push_back(byte);
            if (c.line.size() < 2 || c.line.compare(c.line.size() - 2, 2, "\r\n") != 0)
                continue;
            std::string_view text(c.line.data(), c.line.size() - 2);
            for (const Step* rule : c.answers) {
                if (text.substr(0, rule->bytes.size()) == rule->bytes) {
                    if (!c.writeShut)
                        c.out.append(rule->reply);
                    break;
                }
            }
            c.line.clear();
        }
    }

    // Writes queued output; returns false once the connection has ended.
    bool Flush(Connection& c) {
        while (c.OutPending()) {
            ssize_t n = send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
            if (n > 0) {
                c.outPos += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (errno != EPIPE && errno != ECONNRESET)
                Fail(Where(c, nullptr) + ": " + Errno("send"));
            Finish(c, true);
            return false;
        }
        c.out.clear();
        c.outPos = 0;
        return true;
    }

    // Starts the current step's deadline, or reports whether it has passed.
    bool Elapsed(Connection& c, milliseconds duration, Clock::time_point now) {
        if (!c.timing) {
            c.timing = true;
            c.deadline = now + duration;
        }
        if (now < c.deadline)
            return false;
        c.timing = false;
        return true;
    }

    void NextStep(Connection& c) {
        ++c.pc;
        c.phase = 0;
        c.timing = false;
    }

    // Plays the script as far as it can go without waiting. Every step waits until the output
    // of the steps before it has been handed to the kernel.
    void Advance(Connection& c) {
        while (!c.closed) {
            if (!Flush(c) || c.OutPending() || c.scriptDone)
                return;
            if (c.pc >= c.script->size()) {
                c.scriptDone = true;
                return;
            }
            const Step& s = (*c.script)[c.pc];
            Clock::time_point now = Clock::now();
            switch (s.kind) {
                case StepKind::Send:
                    c.out.append(s.bytes);
                    NextStep(c);
                    break;
                case StepKind::Repeat:
                    if (c.phase == 0) {
                        c.repeatLeft = s.bytes.empty() ? 0 : s.count;
                        c.phase = 1;
                    }
                    while (c.repeatLeft > 0 && c.out.size() < kRepeatChunk) {
                        c.out.append(s.bytes);
                        --c.repeatLeft;
                    }
                    if (c.repeatLeft == 0)
                        NextStep(c);
                    break;
                case StepKind::Drip: {
                    // Even phases write piece phase/2, odd phases pause after a flushed piece.
                    const size_t piece = s.count;
                    const size_t pieces = (s.bytes.size() + piece - 1) / piece;
                    if (c.phase >= 2 * pieces) {
                        NextStep(c);
                    } else if (c.phase % 2 == 0) {
                        c.out.append(s.bytes, c.phase / 2 * piece, piece);
                        c.phase += c.phase / 2 + 1 == pieces ? 2 : 1;
                    } else {
                        if (!Elapsed(c, s.duration, now))
                            return;
                        ++c.phase;
                    }
                    break;
                }
                case StepKind::Expect: {
                    size_t at = c.window.find(s.bytes, c.searched);
                    if (at != std::string::npos) {
                        c.window.erase(0, at + s.bytes.size());
                        c.searched = 0;
                        NextStep(c);
                        break;
                    }
                    if (c.window.size() >= s.bytes.size())
                        c.searched = c.window.size() - s.bytes.size() + 1;
                    if (!Elapsed(c, s.duration, now))
                        return;
                    Fail(Where(c, &s) + ": expect " + Quote(s.bytes) + " timed out after " +
                         std::to_string(s.duration.count()) +
                         "ms; received since the previous expect: " + Quote(c.window));
                    c.scriptDone = true;
                    return;
                }
                case StepKind::Echo:
                    c.echo = s.on;
                    NextStep(c);
                    break;
                case StepKind::Answer:
                    c.answers.push_back(&s);
                    c.line.clear();
                    NextStep(c);
                    break;
                case StepKind::Sleep:
                    if (!Elapsed(c, s.duration, now))
                        return;
                    NextStep(c);
                    break;
                case StepKind::Silence:
                    if (s.duration.count() == 0) {
                        c.scriptDone = true;
                        return;
                    }
                    if (!Elapsed(c, s.duration, now))
                        return;
                    NextStep(c);
                    break;
                case StepKind::Close:
                    // Only the sending side: the client's later bytes still belong in the log.
                    shutdown(c.fd, SHUT_WR);
                    c.writeShut = true;
                    NextStep(c);
                    c.scriptDone = true;
                    return;
                case StepKind::Reset: {
                    NextStep(c);
                    c.scriptDone = true;
                    // What has already arrived was received, and belongs in the log.
                    if (!ReadAvailable(c, true))
                        return;
                    linger hard{1, 0};
                    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    Finish(c, false);
                    return;
                }
                case StepKind::Restart:
                    // Stop listening first, so that a quick reconnect is refused rather than
                    // queued; then take in what is queued and close with FIN.
                    if (listenFd >= 0) {
                        close(listenFd);
                        listenFd = -1;
                    }
                    listenerDown = true;
                    relistenAt = now + s.duration;
                    NextStep(c);
                    c.scriptDone = true;
                    if (ReadAvailable(c, true))
                        Finish(c, false);
                    return;
            }
        }
    }

    bool Done() const {
        return nextScript >= scenario.connections.size() && connections.empty() && !listenerDown;
    }

    void Run() {
        std::vector<pollfd> fds;
        std::vector<Connection*> polled;
        for (;;) {
            // Next deadline of any running step or of the restart.
            bool haveDeadline = false;
            Clock::time_point next{};
            auto consider = [&](Clock::time_point t) {
                if (!haveDeadline || t < next)
                    next = t;
                haveDeadline = true;
            };
            if (listenerDown)
                consider(relistenAt);
            fds.clear();
            polled.clear();
            fds.push_back({wakeFd, POLLIN, 0});
            if (listenFd >= 0)
                fds.push_back({listenFd, POLLIN, 0});
            const size_t base = fds.size();
            for (auto& c : connections) {
                if (c.timing && !c.OutPending())
                    consider(c.deadline);
                short events = POLLIN | POLLRDHUP | (c.OutPending() ? POLLOUT : 0);
                fds.push_back({c.fd, events, 0});
                polled.push_back(&c);
            }
            int timeout = -1;
            if (haveDeadline) {
                auto wait = std::chrono::ceil<milliseconds>(next - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
            }
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                Fail(Errno("poll"));
                break;
            }
            if (fds[0].revents & POLLIN) {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
            }
            if (base == 2 && (fds[1].revents & POLLIN))
                AcceptAll();
            if (listenerDown && Clock::now() >= relistenAt) {
                std::string error;
                if (Listen(&error)) {
                    listenerDown = false;
                } else {
                    // Stays down, so the scenario never counts as done; try again later.
                    Fail("listen again after restart: " + error);
                    relistenAt = Clock::now() + milliseconds(60000);
                }
            }
            for (size_t i = 0; i < polled.size(); ++i) {
                short revents = fds[base + i].revents;
                if (revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))
                    ReadAvailable(*polled[i]);
            }
            // Every open connection, the newly accepted ones included, plays on.
            for (auto& c : connections)
                Advance(c);
            size_t ended = 0;
            for (auto it = connections.begin(); it != connections.end();) {
                if (it->closed) {
                    it = connections.erase(it);
                    ++ended;
                } else {
                    ++it;
                }
            }
            bool nowDone = Done();
            bool notify = ended > 0;
            {
                std::lock_guard lock(mutex);
                if (nowDone && !done)
                    notify = true;
                done = nowDone;
            }
            if (notify) {
                changed.notify_all();
                if (observer)
                    observer();
            }
        }
        // Stopping: keep what has already arrived, then drop everything.
        for (auto& c : connections) {
            if (!c.closed && ReadAvailable(c, true))
                Finish(c, false);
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
    if (!impl_->Listen(error))
        return false;
    impl_->started = true;
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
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
    if (!impl_->thread.joinable())
        return;
    {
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
