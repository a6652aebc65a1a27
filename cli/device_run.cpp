#include "cli/device_run.h"

#include <QJsonArray>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/codepage.h"
#include "base/markers.h"
#include "base/secret_memory.h"
#include "base/settings.h"
#include "channel/async_socket.h"
#include "channel/channel_keep_alive.h"
#include "channel/channel_seams.h"
#include "channel/command_channel.h"
#include "channel/config_commands.h"
#include "channel/config_sequence.h"
#include "channel/link_monitor_thread.h"
#include "cli/cli_messages.h"
#include "cli/interrupts.h"
#include "cli/text_escape.h"
#include "pages/channel_messages.h"
#include "pages/system_box.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTailBytes = 80;
constexpr int kStillWaitingSeconds = 5;
constexpr auto kRefusedPause = std::chrono::milliseconds(200);
constexpr const char* kMask = "********";

// What the channel's notices said during the current device.
struct NoticeState {
    int lastMessage = 0;
    bool holdNoIad = false;     // a "no IAD found" is kept back while a retry may follow
    bool heldNoIad = false;     // one was kept back
    bool lastRefused = false;   // the last address refused the connection
    std::string systemEnglish;  // the English line for the next system error box
};
NoticeState g_notices;

// A failed login says why only through its message.
int LoginFailureStatus() {
    switch (g_notices.lastMessage) {
        case 134:
            return cli_status::kBusy;
        case 154:
            return cli_status::kRefusedLogin;
        case 135:
            return cli_status::kNoIad;
    }
    return cli_status::kFailed;
}

// A command line as shown: without its own line ends (said in words) and with the PPPoE
// password masked, which is where the line carries it.
struct ShownCommand {
    std::string text;
    int emptyLinesAfter = 0;
    bool masked = false;  // the line carries the PPPoE password
};

ShownCommand ShowCommand(std::string_view command) {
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
    std::string pppoe = PppoeCommand(g_pppoeUser, g_pppoePassword);
    shown.masked = command == pppoe;
    shown.text = GbkToUtf8(shown.masked ? PppoeCommand(g_pppoeUser, kMask) : command);
    WipeSecret(pppoe);
    return shown;
}

// The device's reply with the echo of the PPPoE line masked: that echo carries the password.
std::string MaskedReply(std::string_view command, std::string_view reply) {
    std::string pppoe = PppoeCommand(g_pppoeUser, g_pppoePassword);
    std::string text(reply);
    if (command == pppoe) {
        const std::string masked = PppoeCommand(g_pppoeUser, kMask);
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

// A line every few seconds of a wait, so a silent device does not look like a hung program.
// A wait is the time since the last step, or since the login moved to the next address.
class StillWaiting {
  public:
    explicit StillWaiting(Progress& progress)
        : m_progress(progress),
          m_previous(SetChannelKeepAlive([this] { Tick(); })),
          m_base(progress.LastStepAt()) {}
    ~StillWaiting() { SetChannelKeepAlive(std::move(m_previous)); }
    StillWaiting(const StillWaiting&) = delete;
    StillWaiting& operator=(const StillWaiting&) = delete;

  private:
    void Tick() {
        const auto now = Clock::now();
        const auto lastStep = m_progress.LastStepAt();
        if (g_iadAddress != m_address) {
            m_address = g_iadAddress;
            m_base = now;
            m_notices = 0;
        } else if (lastStep != m_printedAt && lastStep > m_base) {
            m_base = lastStep;
            m_notices = 0;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - m_base);
        const int due = static_cast<int>(waited.count()) / kStillWaitingSeconds;
        if (due <= m_notices)
            return;
        m_notices = due;
        const int seconds = due * kStillWaitingSeconds;
        m_progress.Step("still-waiting",
                        "still waiting for " + m_address + " (" + std::to_string(seconds) + " s)",
                        {{"address", QString::fromStdString(m_address)}, {"seconds", seconds}});
        m_printedAt = m_progress.LastStepAt();
    }

    Progress& m_progress;
    ChannelKeepAlive m_previous;
    Clock::time_point m_base;
    Clock::time_point m_printedAt{};
    std::string m_address = g_iadAddress;
    int m_notices = 0;
};

void ReportCommand(Progress& progress, std::string_view command, std::string_view reply) {
    const ShownCommand shown = ShowCommand(command);
    // Only a copy that must be shown whole or masked is made: a reply may be megabytes.
    const bool verbose = progress.Verbose();
    std::string masked;
    std::string_view tailSource = LastLine(reply);
    if (verbose || shown.masked) {
        masked = MaskedReply(command, verbose ? reply : tailSource);
        tailSource = verbose ? LastLine(masked) : std::string_view(masked);
    }
    // Four bytes of code page text per byte shown is more than any character needs.
    if (tailSource.size() > 4 * kTailBytes)
        tailSource.remove_prefix(tailSource.size() - 4 * kTailBytes);
    const std::string tail = EscapedTail(GbkToUtf8(tailSource), kTailBytes);
    if (verbose)
        progress.Received(GbkToUtf8(masked));
    WipeSecret(masked);

    std::string line = "sent \"" + shown.text + "\"";
    if (shown.emptyLinesAfter == 1)
        line += " and an empty line";
    else if (shown.emptyLinesAfter > 1)
        line += " and " + std::to_string(shown.emptyLinesAfter) + " empty lines";
    line += ", answered " + std::to_string(reply.size()) + " bytes";
    if (!tail.empty())
        line += ", ending \"" + tail + "\"";
    progress.Step("command", line,
                  {{"command", QString::fromStdString(shown.text)},
                   {"empty_lines_after", shown.emptyLinesAfter},
                   {"reply_bytes", static_cast<qint64>(reply.size())},
                   {"reply_end", QString::fromStdString(tail)}});
}

// The wizard's "System error,please try again!" box, as a terminal shows it.
void SystemError(const std::string& english) {
    g_notices.systemEnglish = english;
    ShowSystemErrorBox(nullptr);
    g_notices.systemEnglish.clear();
}

}  // namespace

std::string ResultWord(int status) {
    switch (status) {
        case cli_status::kConfigured:
            return "configured";
        case cli_status::kNoIad:
            return "no-iad";
        case cli_status::kRefusedLogin:
            return "refused-login";
        case cli_status::kBusy:
            return "busy";
        case cli_status::kStopped:
            return "interrupted";
    }
    return "failed";
}

std::string ResultLine(const DeviceOutcome& outcome) {
    const std::string english = EnglishMessage(outcome.message);
    return ResultWord(outcome.status) + (english.empty() ? "" : ": " + english);
}

void InstallMessageSinks(Progress& progress) {
    // What the channel has to say: the wizard's message for it, or its system error box
    // through the sink below.
    SetChannelNoticeSink([&progress](ChannelNotice notice) {
        const int id = ChannelNoticeStringId(notice);
        if (notice == ChannelNotice::NoSocket)
            g_notices.systemEnglish = "No connection could be made (no socket); try again.";
        if (notice == ChannelNotice::NoIadFound && g_notices.holdNoIad) {
            g_notices.lastRefused = CAsyncSocket::LastSocketError() == ECONNREFUSED;
            g_notices.heldNoIad = true;
            g_notices.lastMessage = id;
            return;
        }
        g_notices.lastMessage = id;
        if (id)
            progress.Message(id, EnglishMessage(id));
        else
            ShowChannelNotice(notice);
    });
    SetSystemMessageSink([&progress](const SystemMessage& m) {
        g_notices.lastMessage = 0;
        const std::string text = m.text.toStdString();
        progress.Notice(text, g_notices.systemEnglish.empty() ? text : g_notices.systemEnglish,
                        "message", {{"caption", m.caption}});
        g_notices.systemEnglish.clear();
    });
}

DeviceOutcome ConfigureDevice(Progress& progress, const DeviceRunOptions& options) {
    DeviceOutcome outcome;
    g_notices = {};
    QJsonArray addresses;
    std::string list;
    for (const std::string& a : Seams().addresses) {
        addresses.append(QString::fromStdString(a));
        list += (list.empty() ? "" : ", then ") + a;
    }
    progress.Step("connecting", "connecting to " + list, {{"addresses", addresses}});
    StillWaiting stillWaiting(progress);

    ChannelOpenResult opened;
    const auto retryUntil = Clock::now() + std::chrono::milliseconds(options.retryRefusedMs);
    bool retried = false;
    for (;;) {
        g_notices.holdNoIad = options.retryRefusedMs > 0;
        g_notices.heldNoIad = false;
        opened = OpenCommandChannel();
        g_notices.holdNoIad = false;
        if (!(opened == ChannelOpenResult::LoginFailed && g_notices.heldNoIad &&
              g_notices.lastRefused && Clock::now() < retryUntil))
            break;
        if (!retried)
            progress.Step("refused-connect",
                          "the telnet connection is refused at " + list +
                              " (a telnet service may still be starting): trying again for up "
                              "to " +
                              std::to_string(options.retryRefusedMs / 1000) + " s",
                          {{"addresses", addresses}});
        retried = true;
        std::this_thread::sleep_for(kRefusedPause);
        KeepChannelAlive();
    }
    if (g_notices.heldNoIad)  // the last try's "no IAD found", kept back until now
        progress.Message(135, EnglishMessage(135));

    switch (opened) {
        case ChannelOpenResult::LoginFailed:
            outcome.status = LoginFailureStatus();
            outcome.message = g_notices.lastMessage;
            if (outcome.status != cli_status::kNoIad)
                outcome.address = g_iadAddress;
            return outcome;
        case ChannelOpenResult::SetupFailed:
            outcome.address = g_iadAddress;
            SystemError("The IAD at " + g_iadAddress +
                        " did not reach configuration mode; try again.");
            return outcome;
        case ChannelOpenResult::Opened:
            break;
    }
    outcome.address = g_iadAddress;
    const QString address = QString::fromStdString(g_iadAddress);
    const std::string user = GbkToUtf8(g_loginUser);
    progress.Step("connected", "connected to " + g_iadAddress, {{"address", address}});
    progress.Step("logged-in", "logged in as " + user, {{"user", QString::fromStdString(user)}});
    progress.Step("config-mode", "in configuration mode");
    progress.Step("sent", "sent \"undo alarm output all\" (no answer awaited)",
                  {{"command", "undo alarm output all"}});

    SequenceHooks hooks;
    hooks.startMonitor = [&progress] {
        if (StartLinkMonitorThread())
            progress.Step("monitor", "link monitor started");
        else
            progress.Step("monitor", "link monitor could not start", {{"started", false}});
    };
    hooks.commandsBegin = [&progress] {
        progress.Step("resync", "the command line answers in configuration mode at " + g_iadAddress,
                      {{"address", QString::fromStdString(g_iadAddress)}});
        SetApplying(true);
    };
    hooks.exchanged = [&progress](std::string_view command, std::string_view reply) {
        ReportCommand(progress, command, reply);
    };

    const SequenceOutcome sequence = RunConfigurationSequence(hooks);
    SetApplying(false);
    if (InterruptHeld())
        progress.Step("interrupted", "the configuration was finished before stopping");
    switch (sequence) {
        case SequenceOutcome::NoChannel:
            outcome.status = LoginFailureStatus();
            if (outcome.status == cli_status::kNoIad)
                outcome.status = cli_status::kFailed;  // it was there a moment ago: it went away
            outcome.message = g_notices.lastMessage;
            progress.Step("resync-failed", "the command line no longer answers, nor a new login");
            return outcome;
        case SequenceOutcome::Failed:
            outcome.status = cli_status::kFailed;
            outcome.message = 133;
            progress.Message(133, EnglishMessage(133));
            return outcome;
        case SequenceOutcome::Succeeded:
            break;
    }
    g_errorCaption = 0;
    outcome.status = cli_status::kConfigured;
    outcome.message = 140;
    progress.Message(140, EnglishMessage(140));
    return outcome;
}
