// A service manager's end of sd_notify for tests: a datagram socket bound where $NOTIFY_SOCKET
// would name the manager's (a path, or '@' and a name in the abstract namespace).
#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/service/systemd_notify.h"

class NotifyReceiver {
  public:
    explicit NotifyReceiver(const std::string& name) {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const std::optional<NotifyAddress> a = NotifyAddressOf(name);
        if (m_fd >= 0 && a)
            m_bound = bind(m_fd, reinterpret_cast<const sockaddr*>(&a->address), a->length) == 0;
        timeval wait{2, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~NotifyReceiver() {
        if (m_fd >= 0)
            close(m_fd);
    }
    NotifyReceiver(const NotifyReceiver&) = delete;
    NotifyReceiver& operator=(const NotifyReceiver&) = delete;

    bool Bound() const { return m_bound; }
    int Fd() const { return m_fd; }
    // The next datagram, whole; empty after 2 s without one.
    std::string Next() {
        char buffer[4096];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    // Whether a datagram is waiting.
    bool Pending() {
        char byte;
        return recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) >= 0;
    }
    // Every datagram waiting now, in order.
    std::vector<std::string> All() {
        std::vector<std::string> all;
        while (Pending())
            all.push_back(Next());
        return all;
    }

  private:
    int m_fd = -1;
    bool m_bound = false;
};
