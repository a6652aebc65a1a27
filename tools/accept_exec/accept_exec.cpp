// accept-exec: the inet superserver's one job for the lab, without a superserver on the
// machine. Listens on ADDR:PORT and runs PROGRAM for every connection it accepts, with the
// connection as its standard input, output and error, as inetd starts a telnet daemon.
//
//   accept-exec ADDR:PORT PROGRAM [ARGS...]
//
// Prints "listening on ADDR:PORT" once connections are accepted. SIGTERM or SIGINT stop it and
// every program it started.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: accept-exec ADDR:PORT PROGRAM [ARGS...]\n");
    return 64;
}

int Listen(const std::string& where) {
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(where.c_str() + colon + 1)));
    if (inet_pton(AF_INET, where.substr(0, colon).c_str(), &addr.sin_addr) != 1)
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, 16) != 0) {
        std::perror("accept-exec: listen");
        return -1;
    }
    return fd;
}

// The child: the connection on 0, 1 and 2, the signals as a fresh program expects them.
[[noreturn]] void RunProgram(int connection, char** argv) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd = 0; fd < 3; ++fd)
        dup2(connection, fd);
    if (connection > 2)
        close(connection);
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const int listener = Listen(argv[1]);
    if (listener < 0)
        return Usage();
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGCHLD);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    std::printf("listening on %s\n", argv[1]);
    std::fflush(stdout);

    std::vector<pid_t> children;
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {signalFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD)
                break;
            for (pid_t gone; (gone = waitpid(-1, nullptr, WNOHANG)) > 0;)
                std::erase(children, gone);
        }
        if (fds[0].revents & POLLIN) {
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const pid_t child = fork();
            if (child == 0)
                RunProgram(connection, argv + 2);
            close(connection);
            if (child > 0)
                children.push_back(child);
        }
    }
    for (pid_t child : children)
        kill(child, SIGTERM);
    while (wait(nullptr) > 0) {
    }
    return 0;
}
