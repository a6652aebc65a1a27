#include "channel/dialogue_transcript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/program_name.h"
#include "channel/channel_seams.h"
#include "channel/echo_search.h"
#include "channel/escaped_text.h"
#include "channel/telnet_names.h"

namespace {

constexpr const char* kMask = "****";

enum class Mark : char { Shown, MaskStart, Masked };

// Marks the bytes of `length` that `spans` cover; each span is shown as one ****. Bytes past
// the marks are shown, so a read with nothing to mask, nearly every one, needs none.
std::vector<Mark> Marks(size_t length, std::span<const SecretSpan> spans) {
    if (spans.empty())
        return {};
    std::vector<Mark> marks(length, Mark::Shown);
    for (const SecretSpan& span : spans) {
        for (size_t i = span.offset; i < span.offset + span.length && i < length; ++i)
            marks[i] = i == span.offset ? Mark::MaskStart : Mark::Masked;
    }
    return marks;
}

// `bytes` in quotes, `marks` (from `first` on) saying which are shown.
std::string Quoted(std::string_view bytes, const std::vector<Mark>& marks, size_t first) {
    std::string out = "\"";
    size_t shownFrom = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        const Mark mark =
            i < bytes.size() && first + i < marks.size() ? marks[first + i] : Mark::Shown;
        if (i < bytes.size() && mark == Mark::Shown)
            continue;
        out += EscapedText(bytes.substr(shownFrom, i - shownFrom));
        if (mark == Mark::MaskStart)
            out += kMask;
        shownFrom = i + 1;
    }
    return out + "\"";
}

const char* OutcomeWords(LoginOutcome outcome) {
    switch (outcome) {
        case LoginOutcome::LoggedIn:
            return "logged in";
        case LoginOutcome::Busy:
            return "busy";
        case LoginOutcome::Refused:
            return "login refused";
        case LoginOutcome::NoAnswer:
            return "no login here";
    }
    return "?";
}

const char* WaitEndWords(WaitEnd end) {
    switch (end) {
        case WaitEnd::Found:
            return "found";
        case WaitEnd::Silent:
            return "silence";
        case WaitEnd::Ceiling:
            return "as long as it may last";
        case WaitEnd::Closed:
            return "the connection ended";
        case WaitEnd::LinkLost:
            return "the link monitor lost the IAD";
    }
    return "?";
}

}  // namespace

std::string TranscriptBytes(std::string_view bytes, std::span<const SecretSpan> masked) {
    return Quoted(bytes, Marks(bytes.size(), masked), 0);
}

DialogueTranscript::DialogueTranscript(LineSink sink)
    : m_sink(std::move(sink)), m_start(ChannelNow()) {}

DialogueTranscript::~DialogueTranscript() {
    Flush();
}

long long DialogueTranscript::Now() const {
    return ChannelNow() - m_start;
}

void DialogueTranscript::Write(long long at, const std::string& text) {
    if (!m_begun) {
        m_begun = true;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char when[64];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
        m_sink(std::string(ProgramName()) + ": the dialogue with the IAD from " + when +
               "; < came from the IAD, > went to it; times in ms from the start");
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8lld ms  ", at);
    m_sink(stamp + text);
}

void DialogueTranscript::Add(std::string text) {
    if (m_echo.empty()) {
        Write(Now(), text);
    } else {
        m_held.push_back({Now(), std::move(text), {}});
    }
}

void DialogueTranscript::Connecting(int attempt, const std::string& address, unsigned short port) {
    Flush();
    Add("attempt " + std::to_string(attempt) + ": connecting to " + address + ":" +
        std::to_string(port));
}

void DialogueTranscript::Connected() {
    Add("connected");
}

void DialogueTranscript::Sent(std::string_view text, std::span<const SecretSpan> secrets) {
    if (!secrets.empty())
        Flush();
    Add(">  " + TranscriptBytes(text, secrets));
    if (!secrets.empty()) {
        m_echo.assign(text);
        m_echoSecrets.assign(secrets.begin(), secrets.end());
    }
}

void DialogueTranscript::Received(std::span<const TelnetPiece> pieces) {
    if (!m_echo.empty()) {
        m_held.push_back({Now(), {}, {pieces.begin(), pieces.end()}});
        return;
    }
    std::string line = "<  ";
    for (const TelnetPiece& piece : pieces)
        line += piece.kind == TelnetPiece::Kind::Data ? TranscriptBytes(piece.bytes)
                                                      : SpellTelnetCommand(piece);
    Add(std::move(line));
}

void DialogueTranscript::Answered(std::string_view commands) {
    Add(">  " + SpellTelnetAnswers(commands));
}

void DialogueTranscript::WaitEnded(std::string_view awaited, WaitEnd how, long long elapsedMs,
                                   int lastError) {
    std::string line = "wait";
    if (!awaited.empty())
        line += " for " + std::string(awaited);
    line += ": " + std::string(WaitEndWords(how)) + " after " + std::to_string(elapsedMs) + " ms";
    if (how == WaitEnd::Closed && lastError != 0 && lastError != EAGAIN &&
        lastError != EWOULDBLOCK) {
        const char* name = strerrorname_np(lastError);
        line += std::string(" (") + (name ? name : std::to_string(lastError).c_str()) + ")";
    }
    Add(std::move(line));
    Flush();
}

void DialogueTranscript::LoginConcluded(const LoginAttemptReport& report) {
    std::string line = "attempt " + std::to_string(report.attempt) + " at " + report.address +
                       ": " + OutcomeWords(report.conclusion.outcome) + ", " +
                       DescribeLoginReason(report.conclusion.reason);
    if (report.conclusion.reason == LoginReason::TextWithoutPrompt)
        line += ": " + TranscriptBytes(report.lastText);
    Add(std::move(line));
}

// The echo is looked for in everything received since the line went out, across reads and
// the telnet commands between them, as the exchange looks for it.
void DialogueTranscript::Flush() {
    if (m_echo.empty())
        return;
    std::string data;
    for (const Held& held : m_held)
        for (const TelnetPiece& piece : held.pieces)
            if (piece.kind == TelnetPiece::Kind::Data)
                data += piece.bytes;
    std::vector<SecretSpan> masked;
    // A line editor's marks inside a password are masked with it.
    if (const std::vector<size_t> at = FindEcho(data, m_echo); !at.empty()) {
        for (const SecretSpan& secret : m_echoSecrets) {
            if (secret.length == 0 || secret.offset + secret.length > at.size())
                continue;
            const size_t first = at[secret.offset];
            masked.push_back({first, at[secret.offset + secret.length - 1] + 1 - first});
        }
    }
    const std::vector<Mark> marks = Marks(data.size(), masked);

    std::vector<Held> held = std::move(m_held);
    m_held.clear();
    m_echo.clear();
    m_echoSecrets.clear();
    size_t offset = 0;
    for (const Held& entry : held) {
        if (entry.pieces.empty() && !entry.line.empty()) {
            Write(entry.at, entry.line);
            continue;
        }
        std::string line = "<  ";
        for (const TelnetPiece& piece : entry.pieces) {
            if (piece.kind != TelnetPiece::Kind::Data) {
                line += SpellTelnetCommand(piece);
                continue;
            }
            line += Quoted(piece.bytes, marks, offset);
            offset += piece.bytes.size();
        }
        Write(entry.at, line);
    }
}
