#include "cli/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

bool WritableByOthers(const PathOwner& o, uid_t user, gid_t group) {
    if (o.mode & S_IWOTH)
        return true;
    // A group-writable folder of the user's own (a user private group) stays the user's.
    if ((o.mode & S_IWGRP) && !(o.uid == user && o.gid == group))
        return true;
    return o.uid != user && o.uid != 0 && (o.mode & S_IWUSR);
}

std::optional<PathOwner> LookupNoFollow(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return PathOwner{st.st_uid, st.st_gid, st.st_mode};
}

namespace {

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = path.find('/', at);
        const std::string part = path.substr(at, end == std::string::npos ? end : end - at);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return parts;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Opens `name` in `folder`: made anew when it is not there (so that it is known to be this
// run's), else as it is; never through a final link, never waiting for a FIFO's reader or a
// device.
int OpenIn(int folder, const std::string& name, OwnFileUse use, bool* made) {
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (use == OwnFileUse::Append ? O_APPEND : 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            *made = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = openat(folder, name.c_str(), flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        // Removed between the two: try again.
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

namespace {

// `path` folder by folder as written, ".." going back up: `visit(folder, entry)` for each
// entry on the way; the first problem it finds is the walk's.
std::optional<std::string> WalkPath(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::string& folder,
                                                   const std::string& entry)>& visit) {
    std::string folder = "/";
    for (const std::string& part : Components(path)) {
        if (part == "..") {
            folder = Folder(folder);
            continue;
        }
        const std::string entry = folder == "/" ? "/" + part : folder + "/" + part;
        if (auto problem = visit(folder, entry))
            return problem;
        folder = entry;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UntrustedPath(const std::string& path, uid_t user, gid_t group,
                                         const PathLookup& lookup) {
    return WalkPath(
        path,
        [&](const std::string& folder, const std::string& entry) -> std::optional<std::string> {
            // A link on the way says nothing of the folder it leads to, which is judged where
            // the path resolves; its own mode is always all bits.
            const std::optional<PathOwner> holder = lookup(folder);
            if (!holder || S_ISLNK(holder->mode) || !WritableByOthers(*holder, user, group))
                return std::nullopt;
            if (!(holder->mode & S_ISVTX))
                return "the folder " + folder + " can be changed by other users";
            const std::optional<PathOwner> owner = lookup(entry);
            if (owner && owner->uid != user && owner->uid != 0)
                return entry + " in the shared folder " + folder + " is another user's";
            return std::nullopt;
        });
}

std::optional<std::string> LinkInSharedFolder(const std::string& path, uid_t user, gid_t group,
                                              const PathLookup& lookup) {
    return WalkPath(
        path,
        [&](const std::string& folder, const std::string& entry) -> std::optional<std::string> {
            const std::optional<PathOwner> link = lookup(entry);
            if (!link || !S_ISLNK(link->mode))
                return std::nullopt;
            const std::optional<PathOwner> holder = lookup(folder);
            if (holder && WritableByOthers(*holder, user, group))
                return "the link " + entry + " stands in " + folder +
                       ", a folder other users can change";
            return std::nullopt;
        });
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

std::optional<OwnFile> OpenOwnFile(const std::string& path, OwnFileUse use, std::string* why) {
    OwnFile file;
    const auto refuse = [&](const std::string& reason) -> std::optional<OwnFile> {
        *why = reason;
        if (file.fd >= 0) {
            if (file.made)
                RemoveMadeFile(file);
            close(file.fd);
        }
        return std::nullopt;
    };
    if (path.empty())
        return refuse("no file named");
    const std::string absolute = AbsolutePath(path);
    if (absolute.back() == '/')
        return refuse("it names a folder");
    const uid_t user = geteuid();
    const gid_t group = getegid();
    // The path as written, then as the system resolves its folder: a link on the way is
    // judged where it stands and where it leads.
    if (auto untrusted = UntrustedPath(absolute, user, group, LookupNoFollow))
        return refuse(*untrusted + "; use a folder of your own");
    char resolved[PATH_MAX];
    if (!realpath(Folder(absolute).c_str(), resolved))
        return refuse(std::strerror(errno));
    const std::string folderPath = resolved;
    file.path = (folderPath == "/" ? "" : folderPath) + "/" + Base(absolute);
    if (auto untrusted = UntrustedPath(file.path, user, group, LookupNoFollow))
        return refuse(*untrusted + "; use a folder of your own");

    const int folder = open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return refuse(std::strerror(errno));
    file.fd = OpenIn(folder, Base(absolute), use, &file.made);
    const int openError = errno;
    close(folder);
    if (file.fd < 0)
        return refuse(openError == ELOOP ? "it is a symbolic link" : std::strerror(openError));
    struct stat st {};
    if (fstat(file.fd, &st) != 0)
        return refuse(std::strerror(errno));
    file.size = st.st_size;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    if (!S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    if (st.st_uid != user)
        return refuse("it belongs to another user");
    if (use == OwnFileUse::Replace) {
        // An older file of the same name may have been made with other permissions.
        if (((st.st_mode & 077) != 0 && fchmod(file.fd, 0600) != 0) || ftruncate(file.fd, 0) != 0)
            return refuse(std::strerror(errno));
    }
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

void RemoveMadeFile(const OwnFile& file) {
    if (!file.made || file.path.empty())
        return;
    const int folder = open(Folder(file.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat st {};
    if (fstatat(folder, Base(file.path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == file.device && st.st_ino == file.inode)
        unlinkat(folder, Base(file.path).c_str(), 0);
    close(folder);
}
