#include "cli/channel_progress.h"

#include <QJsonObject>

#include "base/codepage.h"
#include "base/markers.h"
#include "base/secret_memory.h"
#include "base/text_escape.h"
#include "channel/config_commands.h"
#include "channel/reply_collector.h"

namespace {

constexpr size_t kTailBytes = 80;
constexpr const char* kMask = "********";
// What -v holds of the device's text before it shows it anyway: a device that floods without a
// line end, or before the echo of a password line, is shown in pieces of this size.
constexpr size_t kHeldMost = 64 * 1024;

const char* ReasonCode(LoginReason reason) {
    switch (reason) {
        case LoginReason::Prompt:
            return "prompt";
        case LoginReason::ReportsBusy:
            return "busy";
        case LoginReason::NameRefused:
            return "name-refused";
        case LoginReason::AskedAgain:
            return "asked-again";
        case LoginReason::ClosedAfterPassword:
            return "closed-after-password";
        case LoginReason::NotConnected:
            return "not-connected";
        case LoginReason::Silent:
            return "silent";
        case LoginReason::OnlyNegotiation:
            return "only-negotiation";
        case LoginReason::TextWithoutPrompt:
            return "text-without-prompt";
        case LoginReason::ClosedBeforePassword:
            return "closed-before-password";
        case LoginReason::NoLoggedInPrompt:
            return "no-logged-in-prompt";
        case LoginReason::TalkedTooLong:
            return "talked-too-long";
    }
    return "?";
}

// A command line as shown: without its own line ends (said in words) and with the PPPoE
// password masked, which is where the line carries it.
struct ShownCommand {
    std::string text;
    int emptyLinesAfter = 0;
    bool masked = false;  // the line carries the PPPoE password
};

ShownCommand ShowCommand(std::string_view command, const WanConfig& config) {
    ShownCommand shown;
    while (command.size() >= 2 && command.substr(command.size() - 2) == marker::kLineEnd) {
        command.remove_suffix(2);
        ++shown.emptyLinesAfter;
    }
    if (command.empty() && shown.emptyLinesAfter > 0) {
        --shown.emptyLinesAfter;
        shown.text = "(empty line)";
        return shown;
    }
    std::string pppoe = PppoeCommand(config.pppoeUser, config.pppoePassword);
    shown.masked = command == pppoe;
    shown.text = GbkToUtf8(shown.masked ? PppoeCommand(config.pppoeUser, kMask) : command);
    WipeSecret(pppoe);
    return shown;
}

// The device's reply with the echo of the PPPoE line masked: that echo carries the password.
std::string MaskedReply(std::string_view command, std::string_view reply, const WanConfig& config) {
    std::string pppoe = PppoeCommand(config.pppoeUser, config.pppoePassword);
    std::string text(reply);
    if (command == pppoe) {
        const std::string masked = PppoeCommand(config.pppoeUser, kMask);
        for (size_t at = text.find(pppoe); at != std::string::npos;
             at = text.find(pppoe, at + masked.size()))
            text.replace(at, pppoe.size(), masked);
    }
    WipeSecret(pppoe);
    return text;
}

// The reply's last line that holds anything (the prompt or the message it ended with), as
// its last bytes: a reply of megabytes without a line end is shown as its end alone.
std::string_view LastLine(std::string_view reply) {
    const size_t end = reply.find_last_not_of("\r\n \t");
    if (end == std::string_view::npos)
        return {};
    const size_t start = reply.find_last_of("\r\n", end);
    return reply.substr(start == std::string_view::npos ? 0 : start + 1,
                        end + 1 - (start == std::string_view::npos ? 0 : start + 1));
}

}  // namespace

const char* ExchangeEndCode(ExchangeEnd end) {
    switch (end) {
        case ExchangeEnd::Found:
            return "found";
        case ExchangeEnd::Silent:
            return "silent";
        case ExchangeEnd::Ceiling:
            return "ceiling";
        case ExchangeEnd::Closed:
            return "closed";
        case ExchangeEnd::LinkLost:
            return "link-lost";
        case ExchangeEnd::TooLarge:
            return "too-large";
    }
    return "?";
}

std::string ShownCommandLine(std::string_view command, const WanConfig& config) {
    return ShowCommand(command, config).text;
}

ChannelProgress::~ChannelProgress() {
    // Prints an unfinished last line that no later event would flush, so m_progress must still be
    // usable at this point.
    ShowReceived(true);
}

void ChannelProgress::Connecting(int attempt, const std::string& address, unsigned short port) {
    ShowReceived(true);
    // Kept for Connected, which is not given the address.
    m_address = address;
    m_progress.Step(
        "connecting", "connecting to " + address + ":" + std::to_string(port),
        {{"attempt", attempt}, {"address", QString::fromStdString(address)}, {"port", port}});
}

void ChannelProgress::Connected() {
    m_progress.Step("connected", "connected to " + m_address,
                    {{"address", QString::fromStdString(m_address)}});
}

void ChannelProgress::Sent(std::string_view text, std::span<const SecretSpan> secrets) {
    if (!m_progress.Verbose() || m_exchanging || secrets.empty())
        return;
    // Flushes what came before the line, so that the echo is searched only in what follows. This
    // also settles an earlier echo still pending, before m_echo is overwritten.
    ShowReceived(true);
    m_echo.assign(text);
    m_echoSecrets.assign(secrets.begin(), secrets.end());
}

void ChannelProgress::Received(std::span<const TelnetPiece> pieces) {
    if (!m_progress.Verbose() || m_exchanging)
        return;
    for (const TelnetPiece& piece : pieces)
        if (piece.kind == TelnetPiece::Kind::Data)
            m_received += piece.bytes;
    if (m_echo.empty()) {
        ShowReceived(m_received.size() > kHeldMost);
    } else if (m_received.size() > kHeldMost) {
        if (m_received.find(m_echo) != std::string::npos) {
            ShowReceived(true);
        } else {
            // An echo still to come begins, if anywhere, in the last bytes: they wait for it.
            const size_t kept = m_echo.size() - 1;
            std::string shown = m_received.substr(0, m_received.size() - kept);
            m_received.erase(0, shown.size());
            m_progress.Received(GbkToUtf8(shown));
            WipeSecret(shown);
        }
    }
}

void ChannelProgress::WaitEnded(std::string_view, WaitEnd, long long, int) {
    // With the wait over, text without a line end, such as a prompt, is shown too.
    ShowReceived(true);
}

void ChannelProgress::ShowReceived(bool whole) {
    if (!m_echo.empty()) {
        // The echo is looked for in everything received since the line went out; each
        // password in it is shown as the mask.
        if (const size_t at = m_received.find(m_echo); at != std::string::npos) {
            // From the last secret to the first, because the mask may differ in length from the
            // password. With secrets at 5 (length 3) and 20, masking the first one first would
            // move the second by 8 - 3 = 5. This relies on the spans being in ascending order.
            for (auto it = m_echoSecrets.rbegin(); it != m_echoSecrets.rend(); ++it) {
                const size_t from = at + it->offset;
                // replace throws when its position lies past the end, hence the test.
                if (from <= m_received.size())
                    m_received.replace(from, std::min(it->length, m_received.size() - from), kMask);
            }
        }
        WipeSecret(m_echo);
        m_echoSecrets.clear();
    }
    // A line is shown once its LF has come: a CR LF split between reads stays one line end.
    size_t end = m_received.size();
    // From "ab\r\ncd" the first four bytes are shown and "cd" waits. A cut behind LF cannot split
    // a GBK character, since LF is never the second byte of one.
    if (!whole) {
        const size_t lineEnd = m_received.rfind('\n');
        end = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    }
    if (end == 0)
        return;
    std::string shown = m_received.substr(0, end);
    m_received.erase(0, end);
    m_progress.Received(GbkToUtf8(shown));
    WipeSecret(shown);
}

void ChannelProgress::LoginConcluded(const LoginAttemptReport& report) {
    if (report.conclusion.outcome == LoginOutcome::LoggedIn) {
        const std::string user = GbkToUtf8(m_login.user);
        m_progress.Step("logged-in", "logged in as " + user,
                        {{"user", QString::fromStdString(user)}});
        return;
    }
    std::string line = report.address + " " + DescribeLoginReason(report.conclusion.reason);
    QJsonObject fields{{"attempt", report.attempt},
                       {"address", QString::fromStdString(report.address)},
                       {"reason", ReasonCode(report.conclusion.reason)}};
    if (report.conclusion.reason == LoginReason::TextWithoutPrompt) {
        const std::string text = GbkToUtf8(report.lastText);  // escaped where it is printed
        line += ": " + text;
        fields["text"] = QString::fromStdString(text);
    }
    m_progress.Step("attempt", line, fields);
}

void ChannelProgress::ConfigModeReached() {
    m_progress.Step("config-mode", "in configuration mode");
}

void ChannelProgress::Exchanging(std::string_view) {
    ShowReceived(true);
    // From here Sent and Received ignore what they are given, until Exchanged clears the flag.
    m_exchanging = true;
}

void ChannelProgress::Exchanged(std::string_view command, std::string_view reply, ExchangeEnd how,
                                size_t leftOut) {
    m_exchanging = false;
    const size_t replyBytes = reply.size() + leftOut;
    const ShownCommand shown = ShowCommand(command, m_config);
    // Only a copy that must be shown whole or masked is made: a reply may be megabytes.
    const bool verbose = m_progress.Verbose();
    std::string masked;
    std::string_view tailSource = LastLine(reply);
    if (verbose || shown.masked) {
        std::string shownReply;
        if (verbose && leftOut > 0 && reply.size() > ReplyCollector::kHeadKept) {
            // Where the reply's middle was, a line says so.
            shownReply.assign(reply.substr(0, ReplyCollector::kHeadKept));
            shownReply += "\r\n[... " + std::to_string(leftOut) + " bytes left out ...]\r\n";
            shownReply += reply.substr(ReplyCollector::kHeadKept);
        }
        masked = MaskedReply(command,
                             !verbose             ? tailSource
                             : shownReply.empty() ? reply
                                                  : std::string_view(shownReply),
                             m_config);
        WipeSecret(shownReply);
        tailSource = verbose ? LastLine(masked) : std::string_view(masked);
    }
    // Four bytes of code page text per byte shown is more than any character needs.
    if (tailSource.size() > 4 * kTailBytes)
        tailSource.remove_prefix(tailSource.size() - 4 * kTailBytes);
    const std::string tail = EscapedTail(GbkToUtf8(tailSource), kTailBytes);
    if (verbose)
        m_progress.Received(GbkToUtf8(masked));
    WipeSecret(masked);

    std::string line = "sent \"" + shown.text + "\"";
    if (shown.emptyLinesAfter == 1)
        line += " and an empty line";
    else if (shown.emptyLinesAfter > 1)
        line += " and " + std::to_string(shown.emptyLinesAfter) + " empty lines";
    line += ", answered " + std::to_string(replyBytes) + " bytes";
    if (!tail.empty())
        line += ", ending \"" + tail + "\"";
    m_progress.Step("command", line,
                    {{"command", QString::fromStdString(shown.text)},
                     {"empty_lines_after", shown.emptyLinesAfter},
                     {"reply_bytes", static_cast<qint64>(replyBytes)},
                     {"reply_end", QString::fromStdString(tail)},
                     {"end", ExchangeEndCode(how)}});
}
