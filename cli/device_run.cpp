#include "cli/device_run.h"

#include <QJsonArray>

#include "app/codepage.h"
#include "app/settings.h"
#include "app/system_message.h"
#include "channel/channel_seams.h"
#include "channel/command_channel.h"
#include "channel/config_sequence.h"
#include "channel/link_monitor_thread.h"
#include "channel/markers.h"
#include "cli/cli_messages.h"
#include "pages/channel_messages.h"

namespace {

int g_lastMessage = 0;

// A failed login says why only through its message.
int LoginFailureStatus() {
    switch (g_lastMessage) {
        case 134:
        case 154:
            return cli_status::kRefusedLogin;
        case 135:
            return cli_status::kNoIad;
    }
    return cli_status::kFailed;
}

std::string CommandShown(std::string_view command) {
    if (command == marker::kLineEnd)
        return "(empty line)";
    return Printable(GbkToUtf8(command));
}

// The reply's last line that holds anything: the prompt or the message it ended with.
std::string ReplyTail(const std::string& reply) {
    size_t end = reply.find_last_not_of("\r\n \t");
    if (end == std::string::npos)
        return "";
    size_t start = reply.find_last_of("\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    return reply.substr(start, end + 1 - start);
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
    }
    return "failed";
}

void InstallMessageSinks(Progress& progress) {
    // What the channel has to say: the wizard's message for it, or its system error box
    // through the sink below.
    SetChannelNoticeSink([&progress](ChannelNotice notice) {
        g_lastMessage = ChannelNoticeStringId(notice);
        if (g_lastMessage)
            progress.Message(g_lastMessage, EnglishMessage(g_lastMessage));
        else
            ShowChannelNotice(notice);
    });
    SetSystemMessageSink([&progress](const SystemMessage& m) {
        g_lastMessage = 0;
        progress.Step("message", m.caption.toStdString() + ": " + m.text.toStdString(),
                      {{"caption", m.caption}, {"english", m.text}});
    });
}

DeviceOutcome ConfigureDevice(Progress& progress) {
    DeviceOutcome outcome;
    g_lastMessage = 0;
    QJsonArray addresses;
    std::string list;
    for (const std::string& a : Seams().addresses) {
        addresses.append(QString::fromStdString(a));
        list += (list.empty() ? "" : ", then ") + a;
    }
    progress.Step("connecting", "connecting to " + list, {{"addresses", addresses}});

    switch (OpenCommandChannel()) {
        case ChannelOpenResult::LoginFailed:
            outcome.status = LoginFailureStatus();
            if (outcome.status != cli_status::kNoIad)
                outcome.address = g_iadAddress;
            return outcome;
        case ChannelOpenResult::SetupFailed:
            outcome.address = g_iadAddress;
            progress.Step("config-mode-failed", "configuration mode not reached at " + g_iadAddress,
                          {{"address", QString::fromStdString(g_iadAddress)}});
            return outcome;
        case ChannelOpenResult::Opened:
            break;
    }
    outcome.address = g_iadAddress;
    const QString address = QString::fromStdString(g_iadAddress);
    progress.Step("connected", "connected to " + g_iadAddress, {{"address", address}});
    progress.Step("logged-in", "logged in as " + g_loginUser,
                  {{"user", QString::fromStdString(g_loginUser)}});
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
    };
    hooks.exchanged = [&progress](std::string_view command, std::string_view reply) {
        const std::string shown = CommandShown(command);
        const std::string tail = Printable(GbkToUtf8(ReplyTail(std::string(reply))));
        progress.Step("command",
                      "sent \"" + shown + "\", answered " + std::to_string(reply.size()) +
                          " bytes" + (tail.empty() ? "" : ", ending \"" + tail + "\""),
                      {{"command", QString::fromStdString(shown)},
                       {"reply_bytes", static_cast<int>(reply.size())},
                       {"reply_end", QString::fromStdString(tail)}});
    };

    switch (RunConfigurationSequence(hooks)) {
        case SequenceOutcome::NoChannel:
            outcome.status = LoginFailureStatus();
            if (outcome.status == cli_status::kNoIad)
                outcome.status = cli_status::kFailed;  // it was there a moment ago: it went away
            progress.Step("resync-failed", "the command line no longer answers, nor a new login");
            return outcome;
        case SequenceOutcome::Failed:
            outcome.status = cli_status::kFailed;
            progress.Message(133, EnglishMessage(133));
            return outcome;
        case SequenceOutcome::Succeeded:
            break;
    }
    g_errorCaption = 0;
    outcome.status = cli_status::kConfigured;
    progress.Message(140, EnglishMessage(140));
    return outcome;
}
