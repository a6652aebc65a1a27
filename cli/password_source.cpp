#include "cli/password_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A password file is one short line; anything larger is not one.
constexpr std::streamsize kMaxFileBytes = 4096;

}  // namespace

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> PasswordFromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(kMaxFileBytes) + 1, '\0');
    in.read(text.data(), kMaxFileBytes + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > static_cast<size_t>(kMaxFileBytes)) {
        *error = "the password file " + path + " is larger than a password";
        return std::nullopt;
    }
    return FirstLine(text);
}

std::optional<std::string> PasswordFromStream(FILE* in, std::string* error) {
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        line += static_cast<char>(c);
        if (line.size() > static_cast<size_t>(kMaxFileBytes)) {
            *error = "the line on standard input is larger than a password";
            return std::nullopt;
        }
    }
    if (c == EOF && line.empty()) {
        *error = "no password on standard input";
        return std::nullopt;
    }
    return FirstLine(line);
}

std::optional<std::string> PasswordFromTerminal(const char* prompt, std::string* error) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error =
            "no terminal to ask for the password: use --password-file FILE or "
            "--password-stdin";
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
    char c;
    ssize_t n;
    while ((n = read(fd, &c, 1)) == 1 && c != '\n')
        line += c;
    if (isTerminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    close(fd);
    if (n != 1 && line.empty()) {
        *error = "no password was typed";
        return std::nullopt;
    }
    return FirstLine(line);
}
