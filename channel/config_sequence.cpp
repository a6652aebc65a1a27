#include "channel/config_sequence.h"

#include <string>

#include "base/iad_constants.h"
#include "base/markers.h"
#include "base/secret_memory.h"
#include "base/settings.h"
#include "channel/config_commands.h"
#include "channel/iad_socket.h"

namespace {

SequenceResult FailedAt(SequenceStep step, ExchangeEnd end) {
    return {SequenceOutcome::Failed, LoginFailure::None, step, end};
}

}  // namespace

SequenceResult RunConfigurationSequence(CIadSocket& iad, const WanConfig& config,
                                        const LoginAccount& login, const SequenceHooks& hooks) {
    g_linkLost.store(0);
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
        const std::string_view credentials[] = {config.pppoeUser, config.pppoePassword};
        ExchangeResult pppoe = iad.Exchange(PppoeCommand(config.pppoeUser, config.pppoePassword), 0,
                                            waits::kExchange, {&password, 1}, credentials);
        const bool taken = pppoe.holds[0] || pppoe.holds[1];
        WipeSecret(pppoe.reply);
        if (!taken)
            return FailedAt(SequenceStep::PppoeLine, pppoe.end);
    }
    // Each reply is judged by what it holds anywhere, as the exchange finds it.
    const std::string_view confirmPrompt[] = {marker::kConfirmPrompt};
    const ExchangeResult mode = iad.Exchange(
        AddressModeCommand(config.mode, config.staticIp, config.staticMask, config.staticGateway),
        1, waits::kExchange, {}, confirmPrompt);
    if (!mode.holds[0])
        return FailedAt(SequenceStep::AddressMode, mode.end);

    const std::string_view yesTexts[] = {marker::kNetworkChanged, marker::kRestarting};
    const ExchangeResult yes =
        iad.Exchange(std::string(command::kYes), 0, waits::kExchange, {}, yesTexts);
    if (!yes.holds[0])
        return FailedAt(SequenceStep::Confirmation, yes.end);

    // A device that restarts by itself leaves its command line on its own.
    if (!yes.holds[1]) {
        iad.Exchange(std::string(marker::kLineEnd), 0, waits::kClosingLine);
        iad.Exchange(std::string(command::kExit), 0, waits::kClosingLine);
        iad.Exchange(std::string(command::kExitLine), 0, waits::kClosingLine);
    }
    return {SequenceOutcome::Succeeded};
}
