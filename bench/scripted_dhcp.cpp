#include "bench/scripted_dhcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "channel/telnet_filter.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReplyTimeoutMs = 10000;
constexpr int kPauseAfterSendMs = 100;

// A blocking client that never waits on TCP's timers: it sends at once (no Nagle) and
// acknowledges every read at once (the kernel clears TCP_QUICKACK again, so it is set after
// each), so what the dialogue costs is the network's round trips and the device's answers.
// Behind a telnet daemon it answers the daemon's negotiation as the program does, at once.
class PromptClient {
  public:
    ~PromptClient() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Connect(const char* address, uint16_t port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        inet_pton(AF_INET, address, &addr.sin_addr);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // Reads until what came since the last prompt holds `text`.
    bool Await(std::string_view text) {
        for (;;) {
            const size_t at = m_received.find(text, m_matched);
            if (at != std::string::npos) {
                m_matched = at + text.size();
                return true;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, kReplyTimeoutMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EINTR))
                return false;
            if (n > 0) {
                const int one = 1;
                setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
                std::string answers;
                const size_t data = m_telnet.Filter(buffer, static_cast<size_t>(n), answers);
                if (!answers.empty() && !Send(answers))
                    return false;
                m_received.append(buffer, data);
            }
        }
    }
    bool Send(std::string_view bytes) {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

  private:
    int m_fd = -1;
    TelnetFilter m_telnet;
    std::string m_received;
    size_t m_matched = 0;
};

}  // namespace

ScriptedRun ScriptedDhcpRun(Pauses pauses) {
    // An exchange's sends, each followed by its pause: the empty line (none before "y"), the
    // command, its line end.
    struct Step {
        const char* await;
        std::vector<std::string_view> sends;
        bool exchange;  // the wizard pauses after each of the sends
    };
    const Step steps[] = {
        {"name:", {"root\r\n"}, false},
        {"password:", {"pelko\r\n"}, false},
        {">", {"enable\r\n"}, false},
        {"#", {"configure terminal\r\n"}, false},
        {"(config)#", {"undo alarm output all\r\n", "\r\n"}, false},
        {"(config)#", {"\r\n", "ipaddress dhcp", "\r\n"}, true},
        {"[Y|N]:", {"y", "\r\n"}, true},
        {"Network status changed,please wait...", {"\r\n", "\r\n", "\r\n"}, true},
        {"(config)#", {"\r\n", "exit", "\r\n"}, true},
        {"TERMINAL#", {"\r\n", "exit\r\n", "\r\n"}, true},
        {"console exit", {}, false},
    };
    ScriptedRun run;
    const Clock::time_point start = Clock::now();
    auto seconds = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    PromptClient client;
    if (!client.Connect("192.168.100.1", 23))
        return run;
    for (const Step& step : steps) {
        if (!client.Await(step.await))
            return run;
        if (step.exchange && run.beforePausesSeconds == 0)
            run.beforePausesSeconds = seconds();
        const bool pause = step.exchange && pauses == Pauses::Program;
        std::string together;
        for (const std::string_view send : step.sends) {
            if (!pause) {
                together += send;
                continue;
            }
            if (!client.Send(send))
                return run;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterSendMs));
        }
        if (!together.empty() && !client.Send(together))
            return run;
    }
    run.wholeSeconds = seconds();
    run.ok = true;
    return run;
}

}  // namespace bench
