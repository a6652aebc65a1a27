#include "channel/config_sequence.h"

#include <string>

#include "base/iad_constants.h"
#include "base/markers.h"
#include "base/secret_memory.h"
#include "base/settings.h"
#include "channel/command_channel.h"
#include "channel/config_commands.h"
#include "channel/iad_socket.h"

namespace {

bool Holds(const std::string& reply, std::string_view text) {
    return reply.find(text) != std::string::npos;
}

// One exchange, told to the observer when there is one.
std::string Exchanged(const SequenceHooks& hooks, CIadSocket& iad, std::string command,
                      char confirm, const WaitPolicy& policy = waits::kExchange,
                      std::span<const SecretSpan> secrets = {}) {
    std::string reply = iad.Exchange(command, confirm, policy, secrets);
    if (hooks.exchanged)
        hooks.exchanged(command, reply);
    return reply;
}

}  // namespace

SequenceOutcome RunConfigurationSequence(const SequenceHooks& hooks) {
    g_linkLost.store(0);
    if (hooks.startMonitor)
        hooks.startMonitor();

    CIadSocket& iad = *g_iadSocket;
    if (iad.Resync() == -1 && iad.Relogin(g_loginUser, g_loginPassword) == -1)
        return SequenceOutcome::NoChannel;
    if (hooks.commandsBegin)
        hooks.commandsBegin();

    if (g_connMode == conn_mode::kPppoe) {
        // The line and its echo hold the password: neither outlives its check.
        const SecretSpan password = PppoePasswordSpan(g_pppoeUser, g_pppoePassword);
        std::string command = PppoeCommand(g_pppoeUser, g_pppoePassword);
        std::string reply = Exchanged(hooks, iad, command, 0, waits::kExchange, {&password, 1});
        const bool taken = Holds(reply, g_pppoeUser) || Holds(reply, g_pppoePassword);
        WipeSecret(command);
        WipeSecret(reply);
        if (!taken)
            return SequenceOutcome::Failed;
    }
    std::string reply = Exchanged(
        hooks, iad, AddressModeCommand(g_connMode, g_staticIp, g_staticMask, g_staticGateway), 1);
    if (!Holds(reply, marker::kConfirmPrompt))
        return SequenceOutcome::Failed;

    reply = Exchanged(hooks, iad, std::string(command::kYes), 0);
    if (!Holds(reply, marker::kNetworkChanged))
        return SequenceOutcome::Failed;

    // A device that restarts by itself leaves its command line on its own.
    if (!Holds(reply, marker::kRestarting)) {
        Exchanged(hooks, iad, std::string(marker::kLineEnd), 0, waits::kClosingLine);
        Exchanged(hooks, iad, std::string(command::kExit), 0, waits::kClosingLine);
        Exchanged(hooks, iad, std::string(command::kExitLine), 0, waits::kClosingLine);
    }
    return SequenceOutcome::Succeeded;
}
