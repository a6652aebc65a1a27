#include "cli/password_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/secret_memory.h"

namespace {

// A password file is one short line; anything larger is not one.
constexpr size_t kMaxFileBytes = 4096;

}  // namespace

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string ReadableByOthersWarning(int fd, const std::string& path, const char* what) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & (S_IRGRP | S_IROTH)))
        return "";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string(what) + " " + path + " can be read by other users (mode " + mode +
           "): chmod 600 " + path;
}

std::optional<std::string> PasswordFromFile(const std::string& path, std::string* error,
                                            std::string* warning) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    *warning = ReadableByOthersWarning(fd, path, "the password file");
    std::string text(kMaxFileBytes + 1, '\0');
    size_t filled = 0;
    bool failed = false;
    while (filled < text.size()) {
        const ssize_t n = read(fd, text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        filled += static_cast<size_t>(n);
    }
    const int readError = errno;
    close(fd);
    std::optional<std::string> password;
    if (failed)
        *error = "cannot read the password file " + path + ": " + std::strerror(readError);
    else if (filled > kMaxFileBytes)
        *error = "the password file " + path + " is larger than a password";
    else
        password = FirstLine(text.substr(0, filled));
    WipeSecret(text);
    return password;
}

std::optional<std::string> PasswordFromStream(FILE* in, std::string* error) {
    std::string line;
    line.reserve(kMaxFileBytes + 1);  // no growth leaves a copy behind
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        line += static_cast<char>(c);
        if (line.size() > kMaxFileBytes) {
            WipeSecret(line);
            *error = "the line on standard input is larger than a password";
            return std::nullopt;
        }
    }
    if (c == EOF && line.empty()) {
        *error = "no password on standard input";
        return std::nullopt;
    }
    std::string password = FirstLine(line);
    WipeSecret(line);
    return password;
}

std::optional<std::string> PasswordFromTerminal(const char* prompt, std::string* error) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = "no terminal to ask for the password: give it in a file or on standard input";
        return std::nullopt;
    }
    termios saved{};
    const bool isTerminal = tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    if (write(fd, prompt, std::strlen(prompt)) < 0) {
        // The prompt is a courtesy; the answer is read all the same.
    }
    std::string line;
    line.reserve(kMaxFileBytes + 1);
    char c;
    ssize_t n;
    while ((n = read(fd, &c, 1)) == 1 && c != '\n' && line.size() <= kMaxFileBytes)
        line += c;
    c = 0;
    if (isTerminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    close(fd);
    if (n != 1 && line.empty()) {
        *error = "no password was typed";
        return std::nullopt;
    }
    std::string password = FirstLine(line);
    WipeSecret(line);
    return password;
}
