// The marks of the ports that `tarnvex-mini-cli ports setup` made: one file per port in
// /run/tarnvex-mini/ports, named after it, saying the interface it holds and which network
// namespace it is, so that teardown and list touch only those. A namespace is known by its
// inode and its cookie (a number the kernel never gives twice between boots): another
// program's namespace made later under the same name, once ours is gone, is not taken for
// ours. /run is emptied at every boot, /run/netns with it, so marks and namespaces go
// together; a mark whose namespace is gone, or is another one now, is stale. The folders are
// root's own (0755), each mark root's (0644), and no link is ever followed among them.
#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kPortMarksDir = "/run/tarnvex-mini/ports";

// A namespace as the kernel knows it; both 0 while it is being made.
struct NamespaceIdentity {
    unsigned long long inode = 0;
    unsigned long long cookie = 0;  // 0 where the kernel tells none
    bool Known() const { return inode != 0; }
    bool operator==(const NamespaceIdentity&) const = default;
};

struct PortMark {
    std::string port;
    std::string interface;
    // Unknown in the mark written just before the namespace is made: a crash between the two
    // leaves a mark that takes the namespace of its name when that is shaped as a port.
    NamespaceIdentity ns;
};

// The mark's text, and the mark of a text (nothing when it is not one of ours).
std::string MarkText(const PortMark& mark);
std::optional<PortMark> ParseMark(const std::string& text);

// The identity of the namespace open at `fd`; nothing when it cannot be told.
std::optional<NamespaceIdentity> IdentityOf(int fd);

// Writes `mark` in place of its port's mark, at once (a new file renamed over the old), the
// folders made where missing. False, with *error set, when the folders or the file are not
// root's own or cannot be written.
bool WriteMark(const PortMark& mark, std::string* error);
// The port's mark; nothing when there is none (or none of ours), with *error set when one
// could not be read.
std::optional<PortMark> ReadMark(const std::string& port, std::string* error);
void RemoveMark(const std::string& port);
// The ports that have a mark, sorted.
std::vector<std::string> MarkedPorts();
