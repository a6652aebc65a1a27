#include "base/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/secret_memory.h"

namespace {

// What keeps a file from being read, by what stat says of it; nothing when it may be read.
std::optional<std::string> Refusal(const struct stat& st, size_t maxBytes, bool& tooLarge) {
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        tooLarge = true;
        return "larger than " + SizeWords(maxBytes);
    }
    return std::nullopt;
}

}  // namespace

std::string SizeWords(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

SmallFile ReadSmallFile(const std::string& path, size_t maxBytes) {
    SmallFile file;
    // Asked before the open, so that a FIFO or a device is never opened at all; asked again of
    // what was opened, in case the name was swapped in between.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        file.missing = errno == ENOENT;
        file.why = std::strerror(errno);
        return file;
    }
    if (auto refusal = Refusal(st, maxBytes, file.tooLarge)) {
        file.why = *refusal;
        return file;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.why = std::strerror(errno);
        return file;
    }
    std::optional<std::string> problem;
    if (fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else
        problem = Refusal(st, maxBytes, file.tooLarge);
    // One byte more than allowed tells a file that grew after the check. The room is taken
    // once, so that no copy of a secret is left behind by its growth.
    std::string content(problem ? 0 : maxBytes + 1, '\0');
    size_t filled = 0;
    while (!problem) {
        const ssize_t n = read(fd, content.data() + filled, content.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = std::strerror(errno);
        } else if (n == 0) {
            break;
        } else if ((filled += static_cast<size_t>(n)) == content.size()) {
            file.tooLarge = true;
            problem = "larger than " + SizeWords(maxBytes);
        }
    }
    close(fd);
    if (problem) {
        WipeSecret(content);
        file.why = *problem;
        return file;
    }
    content.resize(filled);
    file.mode = st.st_mode;
    file.content = std::move(content);
    return file;
}
