// The telnet connection to the IAD: the login, configuration mode, the resynchronisation of
// the command line and the exchange of one command. Each waits through ChannelWait under its
// policy (wait_policy.h).
#include "channel/iad_socket.h"

#include <cerrno>
#include <string>

#include "base/markers.h"
#include "base/secret_memory.h"
#include "base/settings.h"
#include "channel/channel_seams.h"
#include "channel/channel_wait.h"
#include "channel/login_dialogue.h"
#include "channel/login_outcome.h"
#include "channel/reply_collector.h"
#include "channel/reply_rules.h"
#include "channel/socket_errors.h"
#include "channel/stream_search.h"

namespace {

constexpr int kPauseAfterSendMs = 100;

// Waits under `wait` until the text received since the call holds `marker`. Only the last
// bytes that may begin the marker are kept, so memory stays flat whatever the IAD sends.
bool WaitForMarker(ChannelWait& wait, std::string_view marker) {
    std::string text;
    StreamSearch search(marker);
    return wait.Run("\"" + std::string(marker) + "\"", [&](std::string_view chunk) {
        text += chunk;
        if (search.Find(text) != std::string::npos)
            return true;
        if (text.size() >= marker.size())
            text.erase(0, text.size() - (marker.size() - 1));
        search.Restart();
        return false;
    }) == WaitEnd::Found;
}

AttemptEnd AttemptEndOf(WaitEnd end) {
    switch (end) {
        case WaitEnd::Closed:
            return AttemptEnd::Closed;
        case WaitEnd::Ceiling:
            return AttemptEnd::Ceiling;
        case WaitEnd::Silent:
        case WaitEnd::Found:
        case WaitEnd::LinkLost:
            break;
    }
    return AttemptEnd::Silence;
}

ExchangeEnd ExchangeEndOf(WaitEnd end, ReplyCollector::Progress progress) {
    switch (end) {
        case WaitEnd::Found:
            return progress == ReplyCollector::Progress::Full ? ExchangeEnd::TooLarge
                                                              : ExchangeEnd::Found;
        case WaitEnd::Silent:
            return ExchangeEnd::Silent;
        case WaitEnd::Ceiling:
            return ExchangeEnd::Ceiling;
        case WaitEnd::Closed:
            return ExchangeEnd::Closed;
        case WaitEnd::LinkLost:
            break;
    }
    return ExchangeEnd::LinkLost;
}

}  // namespace

int CIadSocket::Create() {
    m_telnet.Reset();
    m_answers.clear();
    m_connected = false;
    return CAsyncSocket::Create();
}

// The empty poll is this and the receive call itself; all else waits for bytes.
int CIadSocket::ReceiveChunk(char* buffer, int size) {
    const int n = Receive(buffer, size < kChunkSize ? size : kChunkSize);
    return n > 0 ? TakeRead(buffer, n) : -1;
}

bool CIadSocket::NoteConnected() {
    if (m_connected)
        return true;
    if (!IsConnected())
        return false;
    m_connected = true;
    SetQuickAck();
    TellChannelObservers([](ChannelObserver& o) { o.Connected(); });
    return true;
}

int CIadSocket::TakeRead(char* buffer, int count) {
    NoteConnected();
    // A device that leaves Nagle's algorithm on holds its next small write until this one is
    // acknowledged; the kernel delays that acknowledgement again after every send of ours.
    SetQuickAck();
    std::string answers;
    size_t kept = 0;
    if (ChannelObservers().empty()) {
        kept = m_telnet.Filter(buffer, static_cast<size_t>(count), answers);
    } else {
        std::vector<TelnetPiece> pieces;
        kept = m_telnet.Filter(buffer, static_cast<size_t>(count), answers, &pieces);
        TellChannelObservers([&](ChannelObserver& o) { o.Received(pieces); });
    }
    if (!answers.empty() && m_answers.size() + answers.size() <= kAnswersHeld) {
        m_answers += answers;  // beyond that the device reads nothing of what it asked for
        TellChannelObservers([&](ChannelObserver& o) { o.Answered(answers); });
    }
    if (!m_answers.empty())
        FlushAnswers();
    return kept > 0 ? static_cast<int>(kept) : -1;
}

bool CIadSocket::FlushAnswers() {
    if (m_answers.empty())
        return true;
    const int sent = Send(m_answers.data(), static_cast<int>(m_answers.size()));
    if (sent > 0) {
        m_answers.erase(0, static_cast<size_t>(sent));
    } else if (LastSocketError() != EAGAIN && LastSocketError() != EWOULDBLOCK) {
        m_answers.clear();  // the connection is gone, and its answers with it
    }
    return m_answers.empty();
}

void CIadSocket::OnClose(int errorCode) {
    CAsyncSocket::OnClose(errorCode);
    g_peerClosed = 1;
}

int CIadSocket::SendText(std::string_view text, std::span<const SecretSpan> secrets) {
    if (text.empty())
        return 0;
    TellChannelObservers([&](ChannelObserver& o) { o.Sent(text, secrets); });
    std::string doubled;
    const std::string_view wire = TelnetEscaped(text, doubled);
    if (!FlushAnswers()) {
        // Half an answer may be on the wire already: nothing may come between its bytes.
        m_answers.append(wire);
        return static_cast<int>(text.size());
    }
    return Send(wire.data(), static_cast<int>(wire.size()));
}

void CIadSocket::SendLine(std::string_view text, std::span<const SecretSpan> secrets) {
    SendText(text, secrets);
    SendText(marker::kLineEnd);
}

int CIadSocket::Login(std::string user, std::string password) {
    m_loginFailure = LoginFailure::None;
    const std::vector<std::string>& addresses = ChannelSeam().addresses;
    for (size_t attempt = 0; attempt < addresses.size(); ++attempt) {
        if (attempt > 0)
            Close();
        if (!Create()) {
            m_loginFailure = LoginFailure::NoSocket;
            return -1;
        }
        // A close seen on an earlier connection says nothing about this one.
        g_peerClosed = 0;
        SetNoDelay();  // the line end follows its text at once, not after the peer's ACK
        AsyncSelect();
        g_iadAddress = addresses[attempt];
        TellChannelObservers([&](ChannelObserver& o) {
            o.Connecting(static_cast<int>(attempt) + 1, g_iadAddress, ChannelSeam().port);
        });
        ChannelWait wait(*this, waits::kLogin);
        Connect(g_iadAddress.c_str(), ChannelSeam().port);

        LoginDialogue dialogue;
        LoginDialogue::Verdict verdict = LoginDialogue::Verdict::Wait;
        const SecretSpan wholePassword{0, password.size()};
        const WaitEnd end = wait.Run("the login prompts", [&](std::string_view chunk) {
            const LoginDialogue::Step step = dialogue.Judge(chunk);
            if (step.sendName)
                SendLine(user);
            if (step.sendPassword)
                SendLine(password, {&wholePassword, 1});
            verdict = step.verdict;
            return verdict != LoginDialogue::Verdict::Wait;
        });
        const LoginConclusion conclusion =
            verdict != LoginDialogue::Verdict::Wait
                ? ConclusionOf(verdict)
                : ConcludeAttempt(dialogue,
                                  {AttemptEndOf(end), NoteConnected(), TelnetCommandsReceived()});
        if (!ChannelObservers().empty()) {
            const LoginAttemptReport report{static_cast<int>(attempt) + 1, g_iadAddress, conclusion,
                                            dialogue.LastText()};
            TellChannelObservers([&](ChannelObserver& o) { o.LoginConcluded(report); });
        }
        switch (conclusion.outcome) {
            case LoginOutcome::LoggedIn:
                return 0;
            case LoginOutcome::Busy:
                m_loginFailure = LoginFailure::Busy;
                return -1;
            case LoginOutcome::Refused:
                // The device that refused is the IAD: another address would not help.
                m_loginFailure = LoginFailure::Refused;
                return -1;
            case LoginOutcome::NoAnswer:
                break;  // silent, gone, refused or endless: the next address
        }
    }
    m_loginFailure = LoginFailure::NoIad;
    return -1;
}

int CIadSocket::EnterConfigMode() {
    ChannelWait wait(*this, waits::kConfigMode);  // one count and one clock for both waits
    SendLine(command::kEnable);
    if (!WaitForMarker(wait, marker::kPrivilegedPrompt))
        return -1;
    SendLine(command::kConfigureTerminal);
    if (!WaitForMarker(wait, marker::kConfigPrompt))
        return -1;
    TellChannelObservers([](ChannelObserver& o) { o.ConfigModeReached(); });
    return 0;
}

int CIadSocket::Resync() {
    PollPeerClosed();
    if (g_peerClosed == 1)
        return -1;
    ChannelWait wait(*this, waits::kResync);
    if (SendText(marker::kLineEnd) == -1)
        return -1;
    return WaitForMarker(wait, marker::kConfigPrompt) ? 0 : -1;
}

int CIadSocket::Relogin(std::string user, std::string password) {
    Close();
    if (Login(std::move(user), std::move(password)) == -1)
        return -1;
    return EnterConfigMode();
}

std::string CIadSocket::Exchange(std::string command, char confirm) {
    return Exchange(std::move(command), confirm, waits::kExchange).reply;
}

ExchangeResult CIadSocket::Exchange(std::string command, char confirm, const WaitPolicy& policy,
                                    std::span<const SecretSpan> secrets,
                                    std::span<const std::string_view> lookFor) {
    const std::string_view endMarker = EndMarkerFor(command, confirm != 0);
    TellChannelObservers([&](ChannelObserver& o) { o.Exchanging(command); });
    const long long firstSend = ChannelNow();
    // An empty line (none before "y"), the command, its line end; each send with its pause.
    const std::string_view sends[] = {marker::kLineEnd, command, marker::kLineEnd};
    const size_t first = command == command::kYes ? 1 : 0;
    for (size_t i = first; i < std::size(sends); ++i) {
        SendText(sends[i], i == 1 ? secrets : std::span<const SecretSpan>{});
        if (i == first && ChannelSeam().exchangeStarted)
            ChannelSeam().exchangeStarted();
        ChannelSleep(kPauseAfterSendMs);
    }

    ExchangeResult result{{}, ExchangeEnd::Closed, 0, std::vector<bool>(lookFor.size())};
    if (!IsStoppingError(LastSocketError())) {
        ReplyCollector reply(command, endMarker, lookFor);
        ChannelWait wait(*this, policy, firstSend);
        ReplyCollector::Progress progress = ReplyCollector::Progress::More;
        const WaitEnd end =
            wait.Run("the reply, its echo and then \"" + std::string(endMarker) + "\"",
                     [&](std::string_view chunk) {
                         progress = reply.Add(chunk);
                         return progress != ReplyCollector::Progress::More;
                     });
        for (size_t i = 0; i < lookFor.size(); ++i)
            result.holds[i] = reply.Holds(i);
        result.leftOut = reply.LeftOut();
        result.reply = reply.Take();
        result.end = ExchangeEndOf(end, progress);
    }
    TellChannelObservers([&](ChannelObserver& o) {
        o.Exchanged(command, result.reply, result.end, result.leftOut);
    });
    if (!secrets.empty())
        WipeSecret(command);  // a line that holds a password leaves no copy behind
    return result;
}
