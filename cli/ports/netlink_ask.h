// One question to the kernel's routing netlink, answered by its first reply: what the ports
// ask of an interface, a route or a neighbour entry. Blocks until the kernel answers, which it
// does at once for a request of one object.
#pragma once

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// Sends `request` (a struct that begins with its nlmsghdr, `header`) and hands the reply's
// first message to `take`; false when none came.
template <typename Request, typename Take>
bool AskKernel(Request& request, Take take) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool answered = false;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) >= 0) {
        alignas(nlmsghdr) char reply[16384];
        ssize_t n;
        do {
            n = recv(fd, reply, sizeof reply, 0);
        } while (n < 0 && errno == EINTR);
        const auto* message = reinterpret_cast<const nlmsghdr*>(reply);
        if (n > 0 && NLMSG_OK(message, static_cast<unsigned>(n))) {
            take(message);
            answered = true;
        }
    }
    close(fd);
    return answered;
}
