// What the monitor tests share: streams that collect the log, a scripted ICMP socket and a
// fixture that puts the monitor, its seams and the shared settings back between cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "monitor/link_monitor.h"
#include "monitor/monitor_config.h"
#include "monitor/monitor_seams.h"

// A FILE* whose text can be read back at any time.
class CapturedStream {
  public:
    CapturedStream() : m_file(open_memstream(&m_data, &m_size)) {}
    ~CapturedStream() {
        std::fclose(m_file);
        std::free(m_data);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    FILE* file() { return m_file; }
    std::string text() {
        std::fflush(m_file);
        return std::string(m_data, m_size);
    }

  private:
    char* m_data = nullptr;
    size_t m_size = 0;
    FILE* m_file;
};

// One datagram as a raw socket delivers it: a 20-byte IPv4 header with `ttl`, then `icmp`.
inline std::vector<uint8_t> WithIpv4Header(std::vector<uint8_t> icmp, uint8_t ttl = 64) {
    std::vector<uint8_t> datagram(20, 0);
    datagram[0] = 0x45;
    datagram[8] = ttl;
    datagram[9] = 1;
    datagram.insert(datagram.end(), icmp.begin(), icmp.end());
    return datagram;
}

// What the socket does in one pass: whether the send goes, then each read in turn.
enum class Read { Reply, Foreign, TimedOut, Error };
struct PassScript {
    bool sendGoes = true;
    std::vector<Read> reads{Read::TimedOut};
};

// Plays a script per pass; a pass begins with its send. Replies echo the last request back.
class ScriptedSocket : public IcmpSocket {
  public:
    explicit ScriptedSocket(std::function<PassScript(int pass)> script)
        : m_script(std::move(script)) {}

    int SetReceiveTimeout(int milliseconds) override {
        receiveTimeoutMs = milliseconds;
        return receiveTimeoutError;
    }
    int SetSendTimeout(int milliseconds) override {
        sendTimeoutMs = milliseconds;
        return sendTimeoutError;
    }

    bool SendTo(const uint8_t* message, size_t length, const sockaddr_in& to, int& error) override {
        sent.emplace_back(message, message + length);
        destinations.push_back(to);
        m_current = m_script(static_cast<int>(sent.size()) - 1);
        m_read = 0;
        if (!m_current.sendGoes)
            error = 101;  // network unreachable
        return m_current.sendGoes;
    }

    IcmpReadResult ReceiveFrom(uint8_t* buffer, size_t capacity, size_t& length, sockaddr_in& from,
                               int& error) override {
        if (m_read >= m_current.reads.size()) {
            // The monitor reads on where the pass had ended; stop it from spinning for ever.
            ++extraReads;
            error = 5;
            return extraReads > 100 ? IcmpReadResult::TimedOut : IcmpReadResult::Failed;
        }
        Read what = m_current.reads[m_read++];
        if (what == Read::TimedOut || what == Read::Error) {
            error = what == Read::TimedOut ? 11 : 5;
            return what == Read::TimedOut ? IcmpReadResult::TimedOut : IcmpReadResult::Failed;
        }
        std::vector<uint8_t> icmp = sent.empty() ? std::vector<uint8_t>(40, 0) : sent.back();
        icmp[0] = what == Read::Reply ? 0 : 3;  // foreign: destination unreachable
        std::vector<uint8_t> datagram = WithIpv4Header(icmp);
        length = std::min(capacity, datagram.size());
        std::copy(datagram.begin(), datagram.begin() + static_cast<long>(length), buffer);
        from = {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000001);
        return IcmpReadResult::Datagram;
    }

    std::vector<std::vector<uint8_t>> sent;  // every request handed over, failed ones too
    std::vector<sockaddr_in> destinations;
    int extraReads = 0;
    int receiveTimeoutMs = 0, sendTimeoutMs = 0;
    int receiveTimeoutError = 0, sendTimeoutError = 0;

  private:
    std::function<PassScript(int)> m_script;
    PassScript m_current;
    size_t m_read = 0;
};

class MonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedSettings();
        ResetLinkMonitor();
        ResetMonitorSeams();
        ResetMonitorConfiguration();
        MonitorSeam().destination = "127.0.0.1";
        MonitorConfiguration().out = out.file();
        MonitorConfiguration().err = err.file();
        MonitorConfiguration().fatalEnd = [this](const SystemMessage& m) { fatal.push_back(m); };
        MonitorSeam().sleep = [this](int ms) {
            pauses.push_back(ms);
            failuresAfterPass.push_back(g_echoFailures);
            flagDuringPass.push_back(g_linkLost.load());
        };
    }
    void TearDown() override {
        ResetMonitorSeams();
        ResetMonitorConfiguration();
        ResetLinkMonitor();
        ResetSharedSettings();
    }

    // Hands the monitor a scripted socket; the script stays here for the checks after the
    // monitor has let go of its socket.
    ScriptedSocket& UseScript(std::function<PassScript(int pass)> script) {
        m_socket = std::make_unique<ScriptedSocket>(std::move(script));
        MonitorSeam().openSocket = [this](uint16_t) {
            return IcmpSocketResult{std::make_unique<Borrowed>(*m_socket), 0};
        };
        return *m_socket;
    }

    // The log after the "Pinging" line and its blank line.
    std::string LogAfterHeader() {
        std::string text = out.text();
        size_t end = text.find("\n\n");
        return end == std::string::npos ? text : text.substr(end + 2);
    }

    CapturedStream out, err;
    std::vector<SystemMessage> fatal;
    std::vector<int> pauses;
    std::vector<int> failuresAfterPass;
    std::vector<int> flagDuringPass;

  private:
    class Borrowed : public IcmpSocket {
      public:
        explicit Borrowed(IcmpSocket& to) : m_to(to) {}
        int SetReceiveTimeout(int ms) override { return m_to.SetReceiveTimeout(ms); }
        int SetSendTimeout(int ms) override { return m_to.SetSendTimeout(ms); }
        bool SendTo(const uint8_t* m, size_t n, const sockaddr_in& to, int& e) override {
            return m_to.SendTo(m, n, to, e);
        }
        IcmpReadResult ReceiveFrom(uint8_t* b, size_t c, size_t& n, sockaddr_in& from,
                                   int& e) override {
            return m_to.ReceiveFrom(b, c, n, from, e);
        }

      private:
        IcmpSocket& m_to;
    };
    std::unique_ptr<ScriptedSocket> m_socket;
};
