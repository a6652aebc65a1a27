// Tells the service manager how the station is (sd_notify(3)): one datagram of "KEY=VALUE"
// lines to the AF_UNIX socket that $NOTIFY_SOCKET names, a path or, written with a leading
// '@', a name in the abstract namespace. The protocol is the documented, stable one that
// libsystemd speaks, so the command line links no further library for it. Outside a service
// (no variable) every call does nothing.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

// The socket address for a $NOTIFY_SOCKET value; nothing for a value that names no usable
// socket (empty, relative, too long). Pure.
struct NotifyAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};
std::optional<NotifyAddress> NotifyAddressOf(std::string_view socketName);

// A STATUS= value on one line: a line end would start an assignment of its own.
std::string OneLineStatus(std::string_view status);

class SystemdNotifier {
  public:
    // The socket of $NOTIFY_SOCKET. With `forget` the variable is removed from the
    // environment, so that no process the station starts speaks for the service.
    static SystemdNotifier FromEnvironment(bool forget = true);
    // A notifier for `socketName` as $NOTIFY_SOCKET would give it; empty: none.
    explicit SystemdNotifier(std::string socketName = {});

    // Whether there is a service manager to tell.
    bool Enabled() const { return m_address.has_value(); }

    // The station watches its ports: READY=1 with its first status line.
    bool Ready(std::string_view status) const;
    // A new status line (STATUS=...), shown by `systemctl status`.
    bool Status(std::string_view status) const;
    // The station has begun to stop (STOPPING=1), with what it still waits for.
    bool Stopping(std::string_view status) const;
    // Sends `message` (assignments, one a line) as it is. True when it was sent, or when there
    // is nobody to tell; false, with errno set, when the send failed.
    bool Send(std::string_view message) const;

  private:
    std::optional<NotifyAddress> m_address;
};
