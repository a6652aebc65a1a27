// A port of a provisioning station: a named network namespace (as `ip netns add` makes it,
// /run/netns/NAME) that holds one interface cabled to one device, so that every port sees its
// own 192.168.100.1. A batch on a port holds the port's lock, an exclusive flock(2) on the
// namespace's file, for as long as its processes live: two batches never share a port, while
// the single-instance marker of the plain network stays another matter.
#pragma once

#include <optional>
#include <string>

inline constexpr const char* kNetnsDir = "/run/netns";

class PortNamespace {
  public:
    PortNamespace() = default;
    PortNamespace(PortNamespace&& other) noexcept;
    PortNamespace& operator=(PortNamespace&& other) noexcept;
    PortNamespace(const PortNamespace&) = delete;
    PortNamespace& operator=(const PortNamespace&) = delete;
    ~PortNamespace();

    // /run/netns/NAME, when it is a network namespace; with `lock`, also the port's lock.
    // Nothing, with *error set, otherwise (a port in use names its holder's kind: a batch).
    static std::optional<PortNamespace> Open(const std::string& name, bool lock,
                                             std::string* error);

    const std::string& Name() const { return m_name; }
    int Fd() const { return m_fd; }
    // Whether another process holds the port's lock now.
    bool InUse() const;
    // Takes the port's lock, as a batch does, for as long as this lives; false while another
    // process holds it.
    bool Lock();
    // The namespace's identity, the same for every name of it.
    unsigned long long Inode() const { return m_inode; }

  private:
    std::string m_name;
    int m_fd = -1;
    unsigned long long m_inode = 0;
};

// Moves the calling thread into the namespace of `fd` (setns, CLONE_NEWNET). False, with
// *error set, when that is not allowed or `fd` is no network namespace.
bool EnterNamespace(int fd, std::string* error);

// For as long as it lives the process is in the namespace of `fd`, then in the one it came
// from again. Only for a process of one thread.
class NamespaceVisit {
  public:
    NamespaceVisit(int fd, std::string* error);
    ~NamespaceVisit();
    NamespaceVisit(const NamespaceVisit&) = delete;
    NamespaceVisit& operator=(const NamespaceVisit&) = delete;
    bool Entered() const { return m_entered; }

  private:
    int m_home = -1;
    bool m_entered = false;
};
