#include "cli/ports/port_watcher.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/interrupts.h"
#include "cli/ports/device_watch.h"
#include "cli/ports/echo_probe.h"

namespace {

constexpr char kFind = 'F';
constexpr char kGone = 'G';
constexpr size_t kMessageMax = 256;

void Send(int fd, const PortWatcher::Said& said) {
    const std::string message = EncodeSaid(said);
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0)
        std::_Exit(0);  // the batch has gone
}

[[noreturn]] void Watch(int fd) {
    {
        EchoProbe probe;
        if (!probe.Ready()) {
            Send(fd, {PortWatcher::Said::Kind::NoSocket, probe.Error()});
            std::_Exit(0);
        }
    }
    Send(fd, {PortWatcher::Said::Kind::Ready});
    CableMark found;  // the cable as it stood when the last device was found
    for (;;) {
        char message[kMessageMax];
        const ssize_t n = recv(fd, message, sizeof message, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(0);
        const char command = message[0];
        if (command == kFind) {
            Answer answer;
            if (WaitForDevice(answer) == Wait::Answered) {
                found = answer.cable;
                Send(fd, {PortWatcher::Said::Kind::Found, 0, answer.mac, answer.address});
            } else {
                Send(fd, {PortWatcher::Said::Kind::NoSocket, EchoProbe().Error()});
            }
        } else if (command == kGone) {
            WaitUntilGone(std::string(message + 1, static_cast<size_t>(n - 1)), &found);
            Send(fd, {PortWatcher::Said::Kind::Gone});
        }
    }
}

}  // namespace

std::string EncodeSaid(const PortWatcher::Said& said) {
    using Kind = PortWatcher::Said::Kind;
    switch (said.kind) {
        case Kind::Ready:
            return "R";
        case Kind::NoSocket:
            return "X" + std::to_string(said.error);
        case Kind::Found:
            return "F" + said.mac + "\t" + said.address;
        case Kind::Gone:
            return "G";
        case Kind::Ended:
            break;
    }
    return "E";
}

PortWatcher::Said DecodeSaid(const std::string& message) {
    using Kind = PortWatcher::Said::Kind;
    if (message == "R")
        return {Kind::Ready};
    if (message == "G")
        return {Kind::Gone};
    if (message.size() > 1 && message[0] == 'X')
        return {Kind::NoSocket, std::atoi(message.c_str() + 1)};
    if (message.size() > 1 && message[0] == 'F') {
        const size_t tab = message.find('\t');
        if (tab != std::string::npos)
            return {Kind::Found, 0, message.substr(1, tab - 1), message.substr(tab + 1)};
    }
    return {Kind::Ended};
}

bool PortWatcher::Start(const PortNamespace* port, const std::vector<int>& batchFds,
                        std::string* error) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        *error = std::string("no socket pair: ") + std::strerror(errno);
        return false;
    }
    const pid_t batch = getpid();
    const pid_t child = fork();
    if (child < 0) {
        *error = std::string("no process: ") + std::strerror(errno);
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        // It ends with the batch, even one that is killed outright.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != batch)
            std::_Exit(0);
        // The terminal's signals are the batch's to judge; the batch ends it by SIGKILL.
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        signal(SIGTERM, SIG_DFL);
        ResetBatchStop();
        close(ends[0]);
        for (int fd : batchFds) {
            if (!port || fd != port->Fd())
                close(fd);
        }
        if (port) {
            std::string why;
            const bool entered = EnterNamespace(port->Fd(), &why);
            const int enterError = errno;
            close(port->Fd());
            if (!entered) {
                Send(ends[1], {Said::Kind::NoSocket, enterError});
                std::_Exit(0);
            }
        }
        Watch(ends[1]);
    }
    close(ends[1]);
    m_pid = child;
    m_fd = ends[0];
    return true;
}

void PortWatcher::Find() {
    if (m_fd >= 0 && send(m_fd, &kFind, 1, MSG_NOSIGNAL) < 0) {
        // It has ended: its end of file says so to the next Read.
    }
}

void PortWatcher::WaitGone(const std::string& mac) {
    const std::string message = kGone + mac;
    if (m_fd >= 0 && send(m_fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) {
        // As above.
    }
}

PortWatcher::Said PortWatcher::Read() {
    char buffer[kMessageMax];
    ssize_t n;
    do {
        n = recv(m_fd, buffer, sizeof buffer, 0);  // called once poll(2) found it readable
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return {Said::Kind::Ended};
    return DecodeSaid(std::string(buffer, static_cast<size_t>(n)));
}

void PortWatcher::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}
