// A plain blocking TCP client for driving the fake IAD from tests, independent of the
// program's own socket code.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

class PosixClient {
  public:
    enum class End { Open, Eof, Reset };

    PosixClient() = default;
    PosixClient(const PosixClient&) = delete;
    PosixClient& operator=(const PosixClient&) = delete;
    ~PosixClient() { Close(); }

    // Returns 0 or the errno of the failed connect.
    int Connect(const std::string& address, uint16_t port) {
        Close();
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return 0;
        int error = errno;
        Close();
        return error;
    }

    bool Send(const std::string& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Reads until everything received so far holds `text` after the previous match, the
    // stream ends, or the time-out passes.
    bool Await(const std::string& text, std::chrono::milliseconds timeout = kTimeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            size_t at = received.find(text, matched_);
            if (at != std::string::npos) {
                matched_ = at + text.size();
                return true;
            }
            if (end != End::Open || !ReadOnce(deadline))
                return false;
        }
    }

    // Reads until the stream ends (FIN or RST) or the time-out passes.
    End ReadToEnd(std::chrono::milliseconds timeout = kTimeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (end == End::Open && ReadOnce(deadline)) {
        }
        return end;
    }

    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    std::string received;
    End end = End::Open;
    int reads = 0;  // reads that returned data

  private:
    static constexpr std::chrono::milliseconds kTimeout{10000};

    bool ReadOnce(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[65536];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, n);
            ++reads;
        } else if (n == 0) {
            end = End::Eof;
        } else if (errno == ECONNRESET) {
            end = End::Reset;
        } else if (errno != EINTR) {
            return false;
        }
        return true;
    }

    int fd_ = -1;
    size_t matched_ = 0;
};
