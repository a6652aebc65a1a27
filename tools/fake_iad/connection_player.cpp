#include "tools/fake_iad/connection_player.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tools/fake_iad/sys_error.h"

namespace fakeiad {
namespace {

using std::chrono::milliseconds;

// How much of a repeat is queued at a time, so that huge outputs never sit in memory whole.
constexpr size_t kRepeatChunk = 256 * 1024;
// Upper bound of one read burst, so that one busy client cannot starve the others.
constexpr size_t kReadBurst = 1024 * 1024;
// How much of the recent input a failure message quotes.
constexpr size_t kQuoteTail = 200;

std::string Quote(std::string_view bytes) {
    if (bytes.size() > kQuoteTail)
        return "...\"" + EscapeBytes(bytes.substr(bytes.size() - kQuoteTail)) + "\"";
    return "\"" + EscapeBytes(bytes) + "\"";
}

}  // namespace

ConnectionPlayer::ConnectionPlayer(PlayerHost& host, int fd, size_t index,
                                   const std::vector<Step>* script)
    : m_host(host), m_fd(fd), m_index(index), m_script(script), m_scriptDone(script == nullptr) {}

ConnectionPlayer::~ConnectionPlayer() {
    if (m_fd >= 0)
        close(m_fd);
}

std::string ConnectionPlayer::Where(const Step* step) const {
    std::string s = "connection " + std::to_string(m_index);
    if (step)
        s += ", " + (step->file.empty() ? "" : step->file + " ") + "line " +
             std::to_string(step->line);
    return s;
}

bool ConnectionPlayer::Waiting(Clock::time_point* deadline) const {
    if (!m_timing || OutPending())
        return false;
    *deadline = m_deadline;
    return true;
}

// It counts as closed by the peer only where the server had not closed its own side first.
void ConnectionPlayer::Finish(bool byPeer) {
    if (m_closed)
        return;
    if (byPeer && !m_scriptDone) {
        // The last bytes may arrive together with the close: the expects they meet are met,
        // and only the first one they do not meet is a failure.
        const auto& script = *m_script;
        for (size_t i = m_pc; i < script.size(); ++i) {
            if (script[i].kind != StepKind::Expect)
                continue;
            size_t at = m_window.find(script[i].bytes);
            if (at != std::string::npos) {
                m_window.erase(0, at + script[i].bytes.size());
                continue;
            }
            m_host.Fail(Where(&script[i]) + ": peer closed before expect " +
                        Quote(script[i].bytes) +
                        "; received since the previous expect: " + Quote(m_window));
            break;
        }
    }
    close(m_fd);
    m_fd = -1;
    m_closed = true;
    m_host.Ended(m_index, byPeer && !m_writeShut);
}

bool ConnectionPlayer::ReadAvailable(bool wholeQueue) {
    char buffer[65536];
    size_t total = 0;
    while (wholeQueue || total < kReadBurst) {
        ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            total += n;
            std::string_view data(buffer, n);
            m_host.Record(m_index, data);
            if (!m_scriptDone)  // nothing is matched any more once the script has ended
                m_window.append(data);
            if (m_echo && !m_echoHeld && !m_writeShut)
                QueueEcho(data);
            if (!m_answers.empty())
                AnswerLines(data);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && errno != ECONNRESET)
            m_host.Fail(Where(nullptr) + ": " + Errno("recv"));
        Finish(true);
        return false;
    }
    return true;
}

// Ends received lines and queues the reply of the first rule that fits each one.
void ConnectionPlayer::AnswerLines(std::string_view data) {
    for (char byte : data) {
        m_line.push_back(byte);
        if (m_line.size() < 2 || m_line.compare(m_line.size() - 2, 2, "\r\n") != 0)
            continue;
        std::string_view text(m_line.data(), m_line.size() - 2);
        for (const Step* rule : m_answers) {
            if (text.substr(0, rule->bytes.size()) == rule->bytes) {
                if (!m_writeShut)
                    Queue(rule->reply);
                break;
            }
        }
        m_line.clear();
    }
}

void ConnectionPlayer::Queue(std::string_view bytes) {
    const size_t from = m_out.size();
    if (m_lineEnd == "\r\n") {
        m_out.append(bytes);
    } else {
        for (size_t at = 0; at < bytes.size();) {
            const size_t crlf = bytes.find("\r\n", at);
            m_out.append(bytes.substr(at, crlf - at));
            if (crlf == std::string_view::npos)
                break;
            m_out.append(m_lineEnd);
            at = crlf + 2;
        }
    }
    Written(std::string_view(m_out).substr(from));
}

void ConnectionPlayer::QueueEcho(std::string_view bytes) {
    if (m_wrapColumns == 0)
        return Queue(bytes);
    // Byte by byte, as an editor draws what it reads; a CR LF stays one write.
    for (size_t at = 0; at < bytes.size(); ++at) {
        const bool crlf = bytes.compare(at, 2, "\r\n") == 0;
        Queue(bytes.substr(at, crlf ? 2 : 1));
        at += crlf ? 1 : 0;
        if (m_column == m_wrapColumns) {
            m_out.append(m_wrapMark);
            Written(m_wrapMark);
        }
    }
}

void ConnectionPlayer::Written(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n') {
            m_column = 0;
        } else if (byte >= 0x20 && byte != 0x7F) {
            // Past the last column the terminal goes on to the next line by itself.
            m_column = m_wrapColumns > 0 && m_column >= m_wrapColumns ? 1 : m_column + 1;
        }
    }
}

// Writes queued output; returns false once the connection has ended.
bool ConnectionPlayer::Flush() {
    while (OutPending()) {
        ssize_t n = send(m_fd, m_out.data() + m_outPos, m_out.size() - m_outPos, MSG_NOSIGNAL);
        if (n > 0) {
            m_outPos += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (errno != EPIPE && errno != ECONNRESET)
            m_host.Fail(Where(nullptr) + ": " + Errno("send"));
        Finish(true);
        return false;
    }
    m_out.clear();
    m_outPos = 0;
    return true;
}

// Starts the current step's deadline, or reports whether it has passed.
bool ConnectionPlayer::Elapsed(milliseconds duration, Clock::time_point now) {
    if (!m_timing) {
        m_timing = true;
        m_deadline = now + duration;
    }
    if (now < m_deadline)
        return false;
    m_timing = false;
    return true;
}

void ConnectionPlayer::NextStep() {
    ++m_pc;
    m_phase = 0;
    m_timing = false;
}

// Every step waits until the output of the steps before it has been handed to the kernel.
void ConnectionPlayer::Advance() {
    while (!m_closed) {
        if (!Flush() || OutPending() || m_scriptDone)
            return;
        if (m_pc >= m_script->size()) {
            m_scriptDone = true;
            return;
        }
        if (!PlayStep((*m_script)[m_pc], Clock::now()))
            return;
    }
}

bool ConnectionPlayer::PlayStep(const Step& s, Clock::time_point now) {
    switch (s.kind) {
        case StepKind::Send:
            return PlaySend(s);
        case StepKind::Repeat:
            return PlayRepeat(s);
        case StepKind::Drip:
            return PlayDrip(s, now);
        case StepKind::Expect:
            return PlayExpect(s, now);
        case StepKind::Echo:
            return PlayEcho(s);
        case StepKind::NoDelay:
            return PlayNoDelay(s);
        case StepKind::Answer:
            return PlayAnswer(s);
        case StepKind::Sleep:
            return PlaySleep(s, now);
        case StepKind::Silence:
            return PlaySilence(s, now);
        case StepKind::Close:
            return PlayClose();
        case StepKind::Reset:
            return PlayReset();
        case StepKind::Restart:
            return PlayRestart(s, now);
        case StepKind::LineEnd:
            return PlayLineEnd(s);
        case StepKind::Wrap:
            return PlayWrap(s);
        case StepKind::Login:
            return PlayLogin(s, now);
    }
    return false;
}

bool ConnectionPlayer::PlaySend(const Step& s) {
    Queue(s.bytes);
    NextStep();
    return true;
}

bool ConnectionPlayer::PlayRepeat(const Step& s) {
    if (m_phase == 0) {
        m_repeatLeft = s.bytes.empty() ? 0 : s.count;
        m_phase = 1;
    }
    while (m_repeatLeft > 0 && m_out.size() < kRepeatChunk) {
        Queue(s.bytes);
        --m_repeatLeft;
    }
    if (m_repeatLeft == 0)
        NextStep();
    return true;
}

bool ConnectionPlayer::PlayDrip(const Step& s, Clock::time_point now) {
    // Even phases write piece phase/2, odd phases pause after a flushed piece.
    const size_t piece = s.count;
    const size_t pieces = (s.bytes.size() + piece - 1) / piece;
    if (m_phase >= 2 * pieces) {
        NextStep();
    } else if (m_phase % 2 == 0) {
        Queue(std::string_view(s.bytes).substr(m_phase / 2 * piece, piece));
        m_phase += m_phase / 2 + 1 == pieces ? 2 : 1;
    } else {
        if (!Elapsed(s.duration, now))
            return false;
        ++m_phase;
    }
    return true;
}

ConnectionPlayer::Awaited ConnectionPlayer::Await(std::string_view text, milliseconds bound,
                                                  Clock::time_point now) {
    size_t at = m_window.find(text, m_searched);
    if (at != std::string::npos) {
        m_window.erase(0, at + text.size());
        m_searched = 0;
        m_timing = false;
        return Awaited::Found;
    }
    if (m_window.size() >= text.size())
        m_searched = m_window.size() - text.size() + 1;
    return Elapsed(bound, now) ? Awaited::TimedOut : Awaited::Waiting;
}

void ConnectionPlayer::TimedOut(const Step& s, std::string_view text) {
    m_host.Fail(Where(&s) + ": expect " + Quote(text) + " timed out after " +
                std::to_string(s.duration.count()) +
                "ms; received since the previous expect: " + Quote(m_window));
    m_scriptDone = true;
}

bool ConnectionPlayer::PlayExpect(const Step& s, Clock::time_point now) {
    switch (Await(s.bytes, s.duration, now)) {
        case Awaited::Found:
            NextStep();
            return true;
        case Awaited::Waiting:
            return false;
        case Awaited::TimedOut:
            break;
    }
    TimedOut(s, s.bytes);
    return false;
}

bool ConnectionPlayer::PlayEcho(const Step& s) {
    m_echo = s.on;
    NextStep();
    return true;
}

bool ConnectionPlayer::PlayNoDelay(const Step& s) {
    int on = s.on ? 1 : 0;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    NextStep();
    return true;
}

bool ConnectionPlayer::PlayAnswer(const Step& s) {
    m_answers.push_back(&s);
    m_line.clear();
    NextStep();
    return true;
}

bool ConnectionPlayer::PlaySleep(const Step& s, Clock::time_point now) {
    if (!Elapsed(s.duration, now))
        return false;
    NextStep();
    return true;
}

bool ConnectionPlayer::PlaySilence(const Step& s, Clock::time_point now) {
    if (s.duration.count() == 0) {  // until the peer closes
        m_scriptDone = true;
        return false;
    }
    return PlaySleep(s, now);
}

bool ConnectionPlayer::PlayClose() {
    // Only the sending side: the client's later bytes still belong in the log.
    shutdown(m_fd, SHUT_WR);
    m_writeShut = true;
    NextStep();
    m_scriptDone = true;
    return false;
}

bool ConnectionPlayer::PlayReset() {
    NextStep();
    m_scriptDone = true;
    // What has already arrived was received, and belongs in the log.
    if (!ReadAvailable(true))
        return false;
    linger hard{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Finish(false);
    return false;
}

bool ConnectionPlayer::PlayRestart(const Step& s, Clock::time_point now) {
    // Stop listening first, so that a quick reconnect is refused rather than queued; then take
    // in what is queued and close with FIN.
    m_host.StopListening(now + s.duration);
    NextStep();
    m_scriptDone = true;
    if (ReadAvailable(true))
        Finish(false);
    return false;
}

bool ConnectionPlayer::PlayLineEnd(const Step& s) {
    m_lineEnd = s.bytes;
    NextStep();
    return true;
}

bool ConnectionPlayer::PlayWrap(const Step& s) {
    m_wrapColumns = s.count;
    m_wrapMark = s.bytes;
    NextStep();
    return true;
}

// Phases: 0 the name prompt, 1 the name's line awaited, 2 the password's.
bool ConnectionPlayer::PlayLogin(const Step& s, Clock::time_point now) {
    if (m_phase == 0) {
        Queue(s.namePrompt);
        m_phase = 1;
        return true;
    }
    const std::string line = (m_phase == 1 ? s.bytes : s.reply) + "\r";
    switch (Await(line, s.duration, now)) {
        case Awaited::Waiting:
            return false;
        case Awaited::TimedOut:
            m_echoHeld = false;
            TimedOut(s, line);
            return false;
        case Awaited::Found:
            break;
    }
    if (m_phase == 1 && !s.refusal.empty()) {
        Queue(s.refusal + s.namePrompt);
        NextStep();
        m_scriptDone = true;  // it waits for another name, as long as the peer stays
        return false;
    }
    if (m_phase == 1) {
        Queue(s.passwordPrompt);
        m_echoHeld = true;
        m_phase = 2;
        return true;
    }
    m_echoHeld = false;
    Queue("\r\nIAD>");
    NextStep();
    return true;
}

}  // namespace fakeiad
