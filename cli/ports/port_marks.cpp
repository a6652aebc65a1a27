#include "cli/ports/port_marks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "cli/port_names.h"
#include "cli/ports/port_namespace.h"

namespace {

constexpr size_t kMarkBytesMost = 4096;

// Closes a descriptor when it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// A folder of root's own that nobody else may change.
bool IsRootsFolder(int fd, const std::string& path, std::string* error) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022)) {
        *error =
            path + " is not a folder of root's alone: the marks of the ports are not kept there";
        return false;
    }
    return true;
}

// Opens the folder `name` in `parent`, never through a link; with `make`, made (0755) first
// where missing.
int OpenFolder(int parent, const std::string& name, const std::string& path, bool make,
               std::string* error) {
    bool made = false;
    if (make) {
        made = mkdirat(parent, name.c_str(), 0755) == 0;
        if (!made && errno != EEXIST) {
            *error = "cannot make " + path + ": " + std::strerror(errno);
            return -1;
        }
    }
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT || make)
            *error =
                path + ": " + std::strerror(errno == ENOTDIR || errno == ELOOP ? ENOTDIR : errno);
        return -1;
    }
    if (made)
        fchmod(fd, 0755);  // whatever the umask made of it
    if (!IsRootsFolder(fd, path, error)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The marks' folder; -1 when it is not there (and `make` is false) or cannot be used.
int OpenMarksFolder(bool make, std::string* error) {
    const Fd run(open("/run", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (run.get() < 0) {
        *error = std::string("/run: ") + std::strerror(errno);
        return -1;
    }
    const Fd own(OpenFolder(run.get(), "tarnvex-mini", "/run/tarnvex-mini", make, error));
    if (own.get() < 0)
        return -1;
    return OpenFolder(own.get(), "ports", kPortMarksDir, make, error);
}

}  // namespace

std::string MarkText(const PortMark& mark) {
    std::string text = "port " + mark.port + "\ninterface " + mark.interface + "\n";
    if (mark.ns.Known())
        text += "namespace-inode " + std::to_string(mark.ns.inode) + "\nnamespace-cookie " +
                std::to_string(mark.ns.cookie) + "\n";
    return text;
}

std::optional<PortMark> ParseMark(const std::string& text) {
    PortMark mark;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            return std::nullopt;
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        if (key == "port") {
            mark.port = value;
        } else if (key == "interface") {
            mark.interface = value;
        } else if (key == "namespace-inode" || key == "namespace-cookie") {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            (key == "namespace-inode" ? mark.ns.inode : mark.ns.cookie) = std::stoull(value);
        } else {
            return std::nullopt;
        }
    }
    if (InterfaceNameProblem(mark.port) || InterfaceNameProblem(mark.interface))
        return std::nullopt;
    return mark;
}

std::optional<NamespaceIdentity> IdentityOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    NamespaceIdentity identity;
    identity.inode = st.st_ino;
    // The cookie is the socket's namespace's: a socket made inside it, which sends nothing.
    std::string error;
    NamespaceVisit visit(fd, &error);
    if (!visit.Entered())
        return std::nullopt;
    const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s >= 0) {
        unsigned long long cookie = 0;
        socklen_t length = sizeof cookie;
        if (getsockopt(s, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &length) == 0)
            identity.cookie = cookie;
        close(s);
    }
    return identity;
}

bool WriteMark(const PortMark& mark, std::string* error) {
    const Fd folder(OpenMarksFolder(true, error));
    if (folder.get() < 0)
        return false;
    // A name no port can have (an interface's never starts with '.'): the new mark, renamed
    // over the old one once written whole.
    const std::string draft = "." + mark.port + ".new";
    unlinkat(folder.get(), draft.c_str(), 0);
    const Fd fd(openat(folder.get(), draft.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    const std::string text = MarkText(mark);
    const auto failed = [&](const char* what) {
        *error = std::string("cannot ") + what + " the mark " + kPortMarksDir + "/" + mark.port +
                 ": " + std::strerror(errno);
        unlinkat(folder.get(), draft.c_str(), 0);
        return false;
    };
    if (fd.get() < 0)
        return failed("write");
    if (fchmod(fd.get(), 0644) != 0 ||
        write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        fsync(fd.get()) != 0)
        return failed("write");
    if (renameat(folder.get(), draft.c_str(), folder.get(), mark.port.c_str()) != 0)
        return failed("put in place");
    return true;
}

std::optional<PortMark> ReadMark(const std::string& port, std::string* error) {
    if (InterfaceNameProblem(port))
        return std::nullopt;
    const Fd folder(OpenMarksFolder(false, error));
    if (folder.get() < 0)
        return std::nullopt;
    const Fd fd(openat(folder.get(), port.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT)
            *error = std::string(kPortMarksDir) + "/" + port + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        st.st_size > static_cast<off_t>(kMarkBytesMost)) {
        *error = std::string(kPortMarksDir) + "/" + port + " is no mark of root's";
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    if (read(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return std::nullopt;
    std::optional<PortMark> mark = ParseMark(text);
    if (!mark || mark->port != port) {
        *error = std::string(kPortMarksDir) + "/" + port + " is no mark of a port";
        return std::nullopt;
    }
    return mark;
}

void RemoveMark(const std::string& port) {
    std::string error;
    if (InterfaceNameProblem(port))
        return;
    const Fd folder(OpenMarksFolder(false, &error));
    if (folder.get() >= 0)
        unlinkat(folder.get(), port.c_str(), 0);
}

std::vector<std::string> MarkedPorts() {
    std::vector<std::string> names;
    std::string error;
    const int folder = OpenMarksFolder(false, &error);
    if (folder < 0)
        return names;
    DIR* dir = fdopendir(folder);
    if (!dir) {
        close(folder);
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        if (!InterfaceNameProblem(entry->d_name))
            names.emplace_back(entry->d_name);  // drafts and "." and ".." are no ports' names
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
