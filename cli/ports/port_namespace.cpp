#include "cli/ports/port_namespace.h"

#include <fcntl.h>
#include <linux/nsfs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

PortNamespace::PortNamespace(PortNamespace&& other) noexcept
    : m_name(std::move(other.m_name)), m_fd(other.m_fd), m_inode(other.m_inode) {
    other.m_fd = -1;
}

PortNamespace& PortNamespace::operator=(PortNamespace&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_name = std::move(other.m_name);
        m_fd = other.m_fd;
        m_inode = other.m_inode;
        other.m_fd = -1;
    }
    return *this;
}

PortNamespace::~PortNamespace() {
    if (m_fd >= 0)
        close(m_fd);
}

std::optional<PortNamespace> PortNamespace::Open(const std::string& name, bool lock,
                                                 std::string* error) {
    const std::string path = std::string(kNetnsDir) + "/" + name;
    PortNamespace port;
    port.m_name = name;
    port.m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (port.m_fd < 0) {
        *error = errno == ENOENT ? "there is no network namespace " + path +
                                       " (tarnvex-mini-cli ports setup makes one per interface)"
                                 : path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (ioctl(port.m_fd, NS_GET_NSTYPE) != CLONE_NEWNET) {
        *error = path + " is not a network namespace";
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(port.m_fd, &st) == 0)
        port.m_inode = st.st_ino;
    if (lock && flock(port.m_fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK
                     ? "the port " + name + " is in use by another batch"
                     : "cannot lock the port " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return port;
}

bool PortNamespace::InUse() const {
    // A lock of its own, taken on another open of the file: refused while anyone holds one.
    const std::string path = std::string(kNetnsDir) + "/" + m_name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

bool PortNamespace::Lock() {
    return flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

bool EnterNamespace(int fd, std::string* error) {
    if (setns(fd, CLONE_NEWNET) == 0)
        return true;
    *error = std::string("cannot enter it: ") + std::strerror(errno) +
             (errno == EPERM ? " (it needs root)" : "");
    return false;
}

NamespaceVisit::NamespaceVisit(int fd, std::string* error) {
    m_home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_home < 0) {
        *error = std::string("cannot open this process's namespace: ") + std::strerror(errno);
        return;
    }
    m_entered = EnterNamespace(fd, error);
}

NamespaceVisit::~NamespaceVisit() {
    if (m_entered && setns(m_home, CLONE_NEWNET) != 0) {
        // The process cannot stay in a port it only looked into: nothing after would be right.
        std::abort();
    }
    if (m_home >= 0)
        close(m_home);
}
