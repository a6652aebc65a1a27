#include "cli/service/metrics_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/own_file.h"

namespace {

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file replaced in the folder `folder` (a descriptor), `dir` naming it in messages.
bool ReplaceIn(int folder, const std::string& dir, std::string_view text, std::string* error) {
    const auto fail = [&](const std::string& what) {
        *error = "cannot write the metrics file " + dir + "/" + kMetricsFileName + ": " + what +
                 ": " + std::strerror(errno);
        return false;
    };
    // A new file each time: whatever has the temporary name goes first, as an entry (a link
    // planted there is removed, not followed), and O_EXCL refuses anything put back meanwhile.
    if (unlinkat(folder, kMetricsTemporaryName, 0) != 0 && errno != ENOENT)
        return fail("the old temporary file");
    const int fd = openat(folder, kMetricsTemporaryName,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("the temporary file");
    // Readable by the collector's user whatever the umask. No fsync: a version lost in a
    // power cut is written again within seconds of the start.
    bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, text);
    const int writeError = errno;
    if (close(fd) != 0 && ok)
        ok = false;
    else
        errno = writeError;
    if (ok && renameat(folder, kMetricsTemporaryName, folder, kMetricsFileName) == 0)
        return true;
    const bool failed = fail(ok ? "renaming it into place" : "writing it");
    unlinkat(folder, kMetricsTemporaryName, 0);
    return failed;
}

// `resolved` (absolute, without links) opened one folder at a time, following no link.
int OpenWithoutLinks(const std::string& resolved) {
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t at = 1;
    while (fd >= 0 && at < resolved.size()) {
        const size_t end = std::min(resolved.find('/', at), resolved.size());
        const std::string part = resolved.substr(at, end - at);
        at = end + 1;
        if (part.empty())
            continue;
        const int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        close(fd);
        errno = saved;
        fd = next;
    }
    return fd;
}

}  // namespace

bool ReplaceMetricsFile(const std::string& dir, std::string_view text, std::string* error) {
    const int folder = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        *error = "cannot write the metrics file " + dir + "/" + kMetricsFileName +
                 ": the folder: " + std::strerror(errno);
        return false;
    }
    const bool replaced = ReplaceIn(folder, dir, text, error);
    close(folder);
    return replaced;
}

std::optional<MetricsFolder> MetricsFolder::Open(const std::string& dir, std::string* error) {
    const auto refuse = [&](const std::string& why) {
        *error = "cannot use the metrics folder " + dir + ": " + why;
        return std::nullopt;
    };
    const uid_t user = geteuid();
    const gid_t group = getegid();
    const std::string absolute = AbsolutePath(dir);
    if (auto why = LinkInSharedFolder(absolute, user, group, LookupNoFollow))
        return refuse(*why + "; give the folder's own path");
    char resolved[PATH_MAX];
    if (!realpath(absolute.c_str(), resolved))
        return refuse(std::strerror(errno));
    struct stat before {};
    if (stat(resolved, &before) == 0 && !S_ISDIR(before.st_mode))
        return refuse("it is not a folder");
    const int fd = OpenWithoutLinks(resolved);
    if (fd < 0)
        return refuse(errno == ELOOP || errno == ENOTDIR
                          ? std::string("it changed while it was being opened")
                          : std::string(std::strerror(errno)));
    struct stat st {};
    std::string why;
    if (fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (st.st_uid != user && st.st_uid != 0)
        why = "it is another user's; use a folder of your own";
    else if (WritableByOthers({st.st_uid, st.st_gid, st.st_mode}, user, group))
        why = "other users can write in it; use a folder that only you can change";
    if (!why.empty()) {
        close(fd);
        return refuse(why);
    }
    return MetricsFolder(fd, dir);
}

MetricsFolder::MetricsFolder(MetricsFolder&& other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
    other.m_fd = -1;
}

MetricsFolder::~MetricsFolder() {
    if (m_fd >= 0)
        close(m_fd);
}

bool MetricsFolder::Replace(std::string_view text, std::string* error) const {
    return ReplaceIn(m_fd, m_path, text, error);
}
