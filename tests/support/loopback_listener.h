// A TCP port of the test's own on loopback, at an ephemeral number: listening, with the
// connections it accepts, or refusing every connection (bound, never listening), for a device
// that is not there. The port stays the test's while the object lives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

class LoopbackListener {
  public:
    enum class Kind { Listening, Refusing };

    explicit LoopbackListener(Kind kind = Kind::Listening)
        : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (kind == Kind::Listening)
            listen(m_fd, 4);
        socklen_t len = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~LoopbackListener() { close(m_fd); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return m_port; }

    // The next connection, within `milliseconds`; -1 when none came. The caller closes it.
    int Accept(int milliseconds = 5000) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, milliseconds) != 1)
            return -1;
        return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

  private:
    int m_fd;
    uint16_t m_port = 0;
};
