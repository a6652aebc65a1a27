#include "cli/service/metrics_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

bool ReplaceMetricsFile(const std::string& dir, std::string_view text, std::string* error) {
    const auto fail = [&](const std::string& what) {
        *error = "cannot write the metrics file " + dir + "/" + kMetricsFileName + ": " + what +
                 ": " + std::strerror(errno);
        return false;
    };
    const int folder = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail("the folder");
    // A new file each time: whatever has the temporary name goes first, as an entry (a link
    // planted there is removed, not followed), and O_EXCL refuses anything put back meanwhile.
    if (unlinkat(folder, kMetricsTemporaryName, 0) != 0 && errno != ENOENT) {
        const bool failed = fail("the old temporary file");
        close(folder);
        return failed;
    }
    const int fd = openat(folder, kMetricsTemporaryName,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const bool failed = fail("the temporary file");
        close(folder);
        return failed;
    }
    // Readable by the collector's user whatever the umask. No fsync: a version lost in a
    // power cut is written again within seconds of the start.
    bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, text);
    const int writeError = errno;
    if (close(fd) != 0 && ok)
        ok = false;
    else
        errno = writeError;
    if (ok && renameat(folder, kMetricsTemporaryName, folder, kMetricsFileName) == 0) {
        close(folder);
        return true;
    }
    const bool failed = fail(ok ? "renaming it into place" : "writing it");
    unlinkat(folder, kMetricsTemporaryName, 0);
    close(folder);
    return failed;
}

int MetricsSchedule::MillisecondsUntilDue(Clock::time_point now) const {
    if (Due(now))
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_last + m_every - now);
    return static_cast<int>(left.count());
}
