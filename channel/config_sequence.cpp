#include "channel/config_sequence.h"

#include <string>

#include "base/iad_constants.h"
#include "base/link_lost.h"
#include "base/markers.h"
#include "base/secret_memory.h"
#include "base/settings.h"
#include "channel/config_commands.h"
#include "channel/iad_socket.h"

namespace {

bool Holds(const std::string& reply, std::string_view text) {
    return reply.find(text) != std::string::npos;
}

SequenceResult FailedAt(SequenceStep step, ExchangeEnd end) {
    return {SequenceOutcome::Failed, LoginFailure::None, step, end};
}

}  // namespace

SequenceResult RunConfigurationSequence(CIadSocket& iad, const WanConfig& config,
                                        const LoginAccount& login, const SequenceHooks& hooks) {
    ClearLinkLost();
    if (hooks.startMonitor)
        hooks.startMonitor();

    if (iad.Resync() == -1 && iad.Relogin(login.user, login.password) == -1)
        return {SequenceOutcome::NoChannel, iad.LastLoginFailure()};
    if (hooks.commandsBegin)
        hooks.commandsBegin();

    if (config.mode == conn_mode::kPppoe) {
        // The line and its echo hold the password: neither outlives its check.
        const SecretSpan password = PppoePasswordSpan(config.pppoeUser, config.pppoePassword);
        // The exchange takes the one copy of the line and wipes it.
        ExchangeResult pppoe = iad.Exchange(PppoeCommand(config.pppoeUser, config.pppoePassword), 0,
                                            waits::kExchange, {&password, 1});
        const bool taken =
            Holds(pppoe.reply, config.pppoeUser) || Holds(pppoe.reply, config.pppoePassword);
        WipeSecret(pppoe.reply);
        if (!taken)
            return FailedAt(SequenceStep::PppoeLine, pppoe.end);
    }
    const ExchangeResult mode = iad.Exchange(
        AddressModeCommand(config.mode, config.staticIp, config.staticMask, config.staticGateway),
        1, waits::kExchange);
    if (!Holds(mode.reply, marker::kConfirmPrompt))
        return FailedAt(SequenceStep::AddressMode, mode.end);

    const ExchangeResult yes = iad.Exchange(std::string(command::kYes), 0, waits::kExchange);
    if (!Holds(yes.reply, marker::kNetworkChanged))
        return FailedAt(SequenceStep::Confirmation, yes.end);

    // A device that restarts by itself leaves its command line on its own.
    if (!Holds(yes.reply, marker::kRestarting)) {
        iad.Exchange(std::string(marker::kLineEnd), 0, waits::kClosingLine);
        iad.Exchange(std::string(command::kExit), 0, waits::kClosingLine);
        iad.Exchange(std::string(command::kExitLine), 0, waits::kClosingLine);
    }
    return {SequenceOutcome::Succeeded};
}
