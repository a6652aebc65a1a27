#include "tools/fake_iad/stdio_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "tools/fake_iad/sys_error.h"

namespace fakeiad {
namespace {

// Writes all of `data` to `fd`, waiting while it is full; false once it is gone.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Raw mode: no echo, no line editing, no CR/LF translation, no signals from the bytes.
void MakeRaw(int fd) {
    termios mode{};
    if (tcgetattr(fd, &mode) != 0)
        return;  // not a terminal
    cfmakeraw(&mode);
    tcsetattr(fd, TCSANOW, &mode);
}

}  // namespace

bool RelayStdio(FakeIad& iad, std::string* error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(iad.Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = Errno("connect to the scenario");
        if (fd >= 0)
            close(fd);
        return false;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // the hop adds no delay
    MakeRaw(STDIN_FILENO);

    char buffer[65536];
    bool scenarioEnded = false;
    while (!scenarioEnded) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0 || !WriteAll(STDOUT_FILENO, buffer, static_cast<size_t>(n)))
                scenarioEnded = true;
        }
        if (!scenarioEnded && fds[1].revents) {
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0 || !WriteAll(fd, buffer, static_cast<size_t>(n))) {
                shutdown(fd, SHUT_WR);  // the daemon has gone: the scenario hears its peer close
                break;
            }
        }
    }
    close(fd);
    return scenarioEnded;
}

}  // namespace fakeiad
