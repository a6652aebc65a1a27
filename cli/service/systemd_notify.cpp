/*
 * Builds the service manager's socket address once, then sends each message as a single datagram
 * over a socket opened and closed for it. Ready, Status and Stopping flatten their text to one
 * line and go through Send, which reports success without sending when there is no address.
 */
#include "cli/service/systemd_notify.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

std::optional<NotifyAddress> NotifyAddressOf(std::string_view name) {
    NotifyAddress a;
    a.address.sun_family = AF_UNIX;
    const bool abstract = !name.empty() && name[0] == '@';
    // A lone "/" or "@" names no socket, hence at least two characters.
    if (name.size() < 2 || (!abstract && name[0] != '/'))
        return std::nullopt;
    // A path needs room for its NUL; an abstract name is counted by the length alone.
    if (name.size() > sizeof a.address.sun_path - (abstract ? 0 : 1))
        return std::nullopt;
    // No NUL is copied; a path's NUL comes from the zeroed address.
    std::memcpy(a.address.sun_path, name.data(), name.size());
    if (abstract)
        a.address.sun_path[0] = '\0';
    // A path counts its NUL, an abstract name must not, since there each byte is part of the name:
    // "/run/x" adds 7 to the offset, "@x" adds 2.
    a.length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
    return a;
}

std::string OneLineStatus(std::string_view status) {
    std::string line(status);
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

SystemdNotifier SystemdNotifier::FromEnvironment(bool forget) {
    const char* value = std::getenv("NOTIFY_SOCKET");
    // The value is copied into a string before unsetenv, which may invalidate the pointer from
    // getenv.
    SystemdNotifier notifier(value ? value : "");
    if (forget)
        unsetenv("NOTIFY_SOCKET");
    return notifier;
}

SystemdNotifier::SystemdNotifier(std::string socketName) : m_address(NotifyAddressOf(socketName)) {}

bool SystemdNotifier::Ready(std::string_view status) const {
    return Send("READY=1\nSTATUS=" + OneLineStatus(status));
}

bool SystemdNotifier::Status(std::string_view status) const {
    return Send("STATUS=" + OneLineStatus(status));
}

bool SystemdNotifier::Stopping(std::string_view status) const {
    return Send("STOPPING=1\nSTATUS=" + OneLineStatus(status));
}

bool SystemdNotifier::Send(std::string_view message) const {
    if (!m_address)
        return true;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ssize_t sent;
    // A signal may interrupt the send before anything has gone out, so it is tried again.
    do {
        sent = sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&m_address->address), m_address->length);
    } while (sent < 0 && errno == EINTR);
    // close may overwrite errno, which callers read after a failed send.
    const int error = errno;
    close(fd);
    errno = error;
    return sent == static_cast<ssize_t>(message.size());
}
