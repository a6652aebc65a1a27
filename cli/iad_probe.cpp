/*
 * Connects over TCP to the configured addresses in their order, without sending anything, and
 * takes the first that accepts. The timeout is per address, so with two silent ones the call can
 * take twice timeoutMs.
 */
#include "cli/iad_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "channel/channel_seams.h"

namespace {

bool Accepts(const std::string& address, unsigned short port, int timeoutMs) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool accepted = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        accepted = true;
    } else if (errno == EINPROGRESS) {
        // The connect runs on in the background. The socket turns writable on a refusal too, so
        // SO_ERROR tells which it was; a timeout or an interrupted poll counts as not accepted.
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        accepted = poll(&p, 1, timeoutMs) == 1 &&
                   getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    close(fd);
    return accepted;
}

}  // namespace

std::optional<std::string> ProbeIad(int timeoutMs) {
    for (const std::string& address : Seams().addresses) {
        if (Accepts(address, Seams().port, timeoutMs))
            return address;
    }
    return std::nullopt;
}
