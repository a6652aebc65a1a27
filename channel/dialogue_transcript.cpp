#include "channel/dialogue_transcript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/program_name.h"
#include "base/secret_memory.h"
#include "channel/channel_seams.h"
#include "channel/echo_search.h"
#include "channel/escaped_text.h"
#include "channel/telnet_names.h"

namespace {

constexpr const char* kMask = "****";
// A line editor's drawing of a line is the line's bytes with a mark of at most three bytes at
// every edge: twice the line's length and this much more holds any beginning of it.
constexpr size_t kMarkRoom = 16;

// MaskStart is the first byte of a secret and prints the mask; Masked bytes print nothing. The
// mask therefore has the same width for a secret of any length.
enum class Mark : char { Shown, MaskStart, Masked };

// Marks the bytes of `length` that `spans` cover; each span is shown as one ****. Bytes past
// the marks are shown, so a read with nothing to mask, nearly every one, needs none.
std::vector<Mark> Marks(size_t length, std::span<const SecretSpan> spans) {
    if (spans.empty())
        return {};
    std::vector<Mark> marks(length, Mark::Shown);
    for (const SecretSpan& span : spans) {
        // The second bound clips a span that reaches past the bytes at hand.
        for (size_t i = span.offset; i < span.offset + span.length && i < length; ++i)
            marks[i] = i == span.offset ? Mark::MaskStart : Mark::Masked;
    }
    return marks;
}

// `bytes` in quotes, `marks` (from `first` on) saying which are shown.
std::string Quoted(std::string_view bytes, const std::vector<Mark>& marks, size_t first) {
    std::string out = "\"";
    size_t shownFrom = 0;
    // Runs one step past the end, where the mark counts as Shown, to write out the last shown
    // stretch. For "ab12cd" with a span at offset 2 of length 2, step 2 writes ab and the mask,
    // step 3 writes nothing, and step 6 writes cd, giving "ab****cd".
    for (size_t i = 0; i <= bytes.size(); ++i) {
        // The marks may cover several reads, with `first` as this piece's place among them. A
        // secret split over two pieces shows its mask in the piece where it starts and nothing for
        // the rest in the other.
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

// How many of the device's bytes a piece stands for: its data, or the whole command (a
// sub-negotiation's payload as far as it was kept).
size_t DeviceBytes(const TelnetPiece& piece) {
    if (piece.kind == TelnetPiece::Kind::Data)
        return piece.bytes.size();
    size_t bytes = piece.option >= 0 ? 3 : 2;
    if (piece.verb == telnet::kSb)
        bytes += piece.bytes.size() + 2;
    return bytes;
}

size_t DeviceBytes(std::span<const TelnetPiece> pieces) {
    size_t bytes = 0;
    for (const TelnetPiece& piece : pieces)
        bytes += DeviceBytes(piece);
    return bytes;
}

std::string LeftOutLine(const KeptLines::LeftOut& leftOut) {
    return "     ...     left out here: " + std::to_string(leftOut.lines) + " lines of " +
           std::to_string(leftOut.bytes) + " bytes, with " + std::to_string(leftOut.deviceBytes) +
           " bytes from the IAD (the record keeps its first " +
           std::to_string(DialogueTranscript::kHeadBytes >> 10) + " KiB and its last " +
           std::to_string(DialogueTranscript::kTailBytes >> 10) + " KiB)";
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
    : m_lines(std::move(sink), kHeadBytes, kTailBytes), m_start(ChannelNow()) {}

// Writes out what is still held when no wait has ended since the last send with secrets.
DialogueTranscript::~DialogueTranscript() {
    Flush();
}

long long DialogueTranscript::Now() const {
    return ChannelNow() - m_start;
}

void DialogueTranscript::Write(long long at, const std::string& text, size_t deviceBytes) {
    if (!m_begun) {
        m_begun = true;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char when[64];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
        m_lines.Add(std::string(ProgramName()) + ": the dialogue with the IAD from " + when +
                    "; < came from the IAD, > went to it; times in ms from the start");
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8lld ms  ", at);
    m_lines.Add(stamp + text, deviceBytes);
}

void DialogueTranscript::Add(std::string text, size_t deviceBytes) {
    if (m_echo.empty()) {
        Write(Now(), text, deviceBytes);
    } else {
        m_held.push_back({Now(), std::move(text), {}});
    }
}

void DialogueTranscript::Connecting(int attempt, const std::string& address, unsigned short port) {
    FlushHeld(true);
    Add("attempt " + std::to_string(attempt) + ": connecting to " + address + ":" +
        std::to_string(port));
}

void DialogueTranscript::Connected() {
    Add("connected");
}

void DialogueTranscript::Sent(std::string_view text, std::span<const SecretSpan> secrets) {
    if (!secrets.empty())
        FlushHeld(true);
    Add(">  " + TranscriptBytes(text, secrets));
    if (!secrets.empty()) {
        m_echo.assign(text);
        m_echoSecrets.assign(secrets.begin(), secrets.end());
    }
}

void DialogueTranscript::Received(std::span<const TelnetPiece> pieces) {
    if (!m_echo.empty()) {
        m_held.push_back({Now(), {}, {pieces.begin(), pieces.end()}});
        m_heldBytes += DeviceBytes(pieces);
        if (m_heldBytes > kHeldBytes)
            FlushHeld(false);
        return;
    }
    std::string line = "<  ";
    for (const TelnetPiece& piece : pieces)
        line += piece.kind == TelnetPiece::Kind::Data ? TranscriptBytes(piece.bytes)
                                                      : SpellTelnetCommand(piece);
    Add(std::move(line), DeviceBytes(pieces));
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
    FlushHeld(true);
}

void DialogueTranscript::LoginConcluded(const LoginAttemptReport& report) {
    std::string line = "attempt " + std::to_string(report.attempt) + " at " + report.address +
                       ": " + OutcomeWords(report.conclusion.outcome) + ", " +
                       DescribeLoginReason(report.conclusion.reason);
    if (report.conclusion.reason == LoginReason::TextWithoutPrompt)
        line += ": " + TranscriptBytes(report.lastText);
    Add(std::move(line));
}

void DialogueTranscript::Flush() {
    FlushHeld(true);
    m_lines.Settle(LeftOutLine);
}

// The echo is looked for in everything received since the line went out, across reads and
// the telnet commands between them, and across what went out early: its last bytes are
// carried, and were masked where they could begin the echo.
void DialogueTranscript::FlushHeld(bool final) {
    if (m_echo.empty())
        return;
    std::string data;
    for (const Held& held : m_held)
        for (const TelnetPiece& piece : held.pieces)
            if (piece.kind == TelnetPiece::Kind::Data)
                data += piece.bytes;
    const size_t carried = m_carried.size();
    std::string search = m_carried + data;
    std::vector<SecretSpan> masked;
    // The passwords of an echo whose bytes lie in `search` at `at` (one offset a byte of the
    // command, a line editor's marks between them), as ranges of `data` (what lies in the
    // carried bytes went out masked already).
    const auto maskEcho = [&](const std::vector<size_t>& at) {
        for (const SecretSpan& secret : m_echoSecrets) {
            if (secret.length == 0 || secret.offset >= at.size())
                continue;
            const size_t last = std::min(secret.offset + secret.length, at.size()) - 1;
            const size_t from = std::max(at[secret.offset], carried);
            const size_t to = at[last] + 1;
            if (from < to)
                masked.push_back({from - carried, to - from});
        }
    };
    // The echo as sent, or as a line editor drew it; a line editor's marks inside a password
    // are masked with it.
    const std::vector<size_t> echoAt = FindEcho(search, m_echo);
    const bool found = !echoAt.empty();
    // What may begin an echo that the next bytes complete: kept for the next search, and
    // masked now, since it goes out before that search.
    const size_t keep = std::min(search.size(), 2 * m_echo.size() + kMarkRoom);
    if (found) {
        maskEcho(echoAt);
    } else if (!final) {
        // The echo as sent may begin in the last bytes: wherever they are the start of it.
        for (size_t k = 1; k < m_echo.size() && k <= search.size(); ++k) {
            if (search.compare(search.size() - k, k, m_echo, 0, k) != 0)
                continue;
            std::vector<size_t> at(k);
            for (size_t i = 0; i < k; ++i)
                at[i] = search.size() - k + i;
            maskEcho(at);
        }
        // A line editor's drawing of it holds a mark (a CR or a backspace): the last bytes
        // that may be one go out masked whole.
        const size_t from = std::max(search.size() - keep, carried);
        if (search.find_first_of("\r\b", from) != std::string::npos && from < search.size())
            masked.push_back({from - carried, search.size() - from});
    }
    const std::vector<Mark> marks = Marks(data.size(), masked);

    std::vector<Held> held = std::move(m_held);
    m_held.clear();
    m_heldBytes = 0;
    if (found || final) {
        WipeSecret(m_echo);
        m_echoSecrets.clear();
        WipeSecret(m_carried);
    } else {
        WipeSecret(m_carried);
        m_carried.assign(search, search.size() - keep, keep);
    }
    WipeSecret(search);
    WipeSecret(data);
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
        Write(entry.at, line, DeviceBytes(entry.pieces));
    }
}
