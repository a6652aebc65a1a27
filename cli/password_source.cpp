/*
 * Reads a password from a file, a stream or the terminal, cuts it to its first line with
 * FirstLine, and wipes the buffer it was read into. Each reader returns nothing and sets *error
 * when it could get no password. An empty line is still an answer: it gives an empty password, not
 * an error.
 */
#include "cli/password_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/secret_memory.h"
#include "base/small_file.h"

namespace {

// A password file is one short line; anything larger is not one.
constexpr size_t kMaxFileBytes = 4096;

}  // namespace

// Without a newline, find gives npos and substr takes the whole text. One carriage return before
// the newline goes too, so a file with Windows line ends gives the same password.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// A regular file of mode 0640 has the group's read bit and is warned of; 0600 gives an empty text,
// as does a pipe.
std::string ReadableByOthersWarning(mode_t fileMode, const std::string& path, const char* what) {
    if (!S_ISREG(fileMode) || !(fileMode & (S_IRGRP | S_IROTH)))
        return "";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(fileMode & 07777));
    return std::string(what) + " " + path + " can be read by other users (mode " + mode +
           "): chmod 600 " + path;
}

std::optional<std::string> PasswordFromFile(const std::string& path, std::string* error,
                                            std::string* warning) {
    SmallFile file = ReadSmallFile(path, kMaxFileBytes);
    if (!file.content) {
        *error = file.tooLarge ? "the password file " + path + " is larger than a password"
                               : "cannot read the password file " + path + ": " + file.why;
        return std::nullopt;
    }
    *warning = ReadableByOthersWarning(file.mode, path, "the password file");
    std::optional<std::string> password = FirstLine(*file.content);
    WipeSecret(*file.content);
    return password;
}

std::optional<std::string> PasswordFromStream(FILE* in, std::string* error) {
    std::string line;
    line.reserve(kMaxFileBytes + 1);  // no growth leaves a copy behind
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        line += static_cast<char>(c);
        // Checked after each byte, so the line stops at 4097 bytes, just what was reserved, and
        // never has to move.
        if (line.size() > kMaxFileBytes) {
            WipeSecret(line);
            *error = "the line on standard input is larger than a password";
            return std::nullopt;
        }
    }
    // Input that ends without a newline still counts if it held any text.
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
        // The typed characters stay hidden, but the newline is still shown, so later output starts
        // on a line of its own.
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
    // The last byte read may be one of the password's.
    c = 0;
    // The terminal keeps its settings after the process ends, so echo has to be restored before
    // the close and ahead of the error return below.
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
