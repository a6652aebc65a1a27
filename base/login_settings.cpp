#include "base/login_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "base/secret_memory.h"
#include "base/settings.h"

namespace {

// The whole content, or nothing with the reason in `why` (empty for a missing file).
std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::string& why) {
    // Asked before the open, so that a FIFO or a device is never opened at all; asked again of
    // what was opened, in case the name was swapped in between.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        why = errno == ENOENT ? "" : std::strerror(errno);
        return std::nullopt;
    }
    auto notTaken = [&](const struct stat& s) -> const char* {
        if (!S_ISREG(s.st_mode))
            return "not a regular file";
        if (static_cast<unsigned long long>(s.st_size) > kLoginSettingsMaxBytes)
            return "larger than 64 KiB";
        return nullptr;
    };
    if (const char* problem = notTaken(st)) {
        why = problem;
        return std::nullopt;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::string content;
    const char* problem = fstat(fd, &st) == 0 ? notTaken(st) : std::strerror(errno);
    if (!problem) {
        // One byte more than allowed tells a file that grew after the check.
        content.resize(kLoginSettingsMaxBytes + 1);
        size_t filled = 0;
        for (;;) {
            ssize_t n = read(fd, content.data() + filled, content.size() - filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                problem = std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            filled += static_cast<size_t>(n);
            if (filled == content.size()) {
                problem = "larger than 64 KiB";
                break;
            }
        }
        content.resize(filled);
    }
    close(fd);
    if (problem) {
        why = problem;
        return std::nullopt;
    }
    return content;
}

}  // namespace

QString DefaultLoginSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/tarnvex-mini/tarnvex-mini.conf";
}

LoginSettings ReadLoginSettings(const QString& path, std::ostream& err) {
    const std::string shownPath = path.toStdString();
    std::string why;
    std::optional<std::string> content =
        ReadSmallRegularFile(QFile::encodeName(path).toStdString(), why);
    if (!content) {
        if (!why.empty())
            err << "tarnvex-mini: cannot read " << shownPath << " (" << why
                << "); using the built-in login settings\n";
        return {settings_defaults::kLoginUser, settings_defaults::kLoginPassword};
    }
    LoginSettings login = ParseLoginSettings(*content, shownPath, err);
    WipeSecret(*content);  // the file's text holds the password
    return login;
}

void LoadLoginSettings() {
    LoginSettings login = ReadLoginSettings(DefaultLoginSettingsPath(), std::cerr);
    g_loginUser = login.user;
    WipeSecret(g_loginPassword);
    g_loginPassword = std::move(login.password);
    WipeSecret(login.password);
}
