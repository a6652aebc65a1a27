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

SequenceResult FailedAt(SequenceStep step, ExchangeEnd end) {
    return {SequenceOutcome::Failed, LoginFailure::None, step, end};
}

}  // namespace

std::vector<ConfigCommand> ConfigurationCommands(const WanConfig& config) {
    std::vector<ConfigCommand> commands;
    commands.reserve(3);
    if (config.mode == conn_mode::kPppoe)
        commands.push_back(
            {SequenceStep::PppoeLine, PppoeCommand(config.pppoeUser, config.pppoePassword)});
    commands.push_back(
        {SequenceStep::AddressMode,
         AddressModeCommand(config.mode, config.staticIp, config.staticMask, config.staticGateway),
         1});
    commands.push_back({SequenceStep::Confirmation, std::string(command::kYes)});
    return commands;
}

SequenceResult RunConfigurationSequence(CIadSocket& iad, const WanConfig& config,
                                        const LoginAccount& login, const SequenceHooks& hooks) {
    ClearLinkLost();
    if (hooks.startMonitor)
        hooks.startMonitor();

    if (iad.Resync() == -1 && iad.Relogin(login.user, login.password) == -1)
        return {SequenceOutcome::NoChannel, iad.LastLoginFailure()};
    if (hooks.commandsBegin)
        hooks.commandsBegin();

    std::vector<ConfigCommand> commands = ConfigurationCommands(config);
    bool restarting = false;
    // Each reply is judged by what it holds anywhere, as the exchange finds it.
    const std::string_view confirmPrompt[] = {marker::kConfirmPrompt};
    const std::string_view yesTexts[] = {marker::kNetworkChanged, marker::kRestarting};
    for (ConfigCommand& command : commands) {
        bool taken = false;
        ExchangeEnd end = ExchangeEnd::Found;
        if (command.step == SequenceStep::PppoeLine) {
            // The line and its echo hold the password: neither outlives its check.
            const SecretSpan password = PppoePasswordSpan(config.pppoeUser, config.pppoePassword);
            const std::string_view credentials[] = {config.pppoeUser, config.pppoePassword};
            // The exchange takes the one copy of the line and wipes it.
            ExchangeResult pppoe = iad.Exchange(std::move(command.line), command.confirm,
                                                waits::kExchange, {&password, 1}, credentials);
            taken = pppoe.holds[0] || pppoe.holds[1];
            WipeSecret(pppoe.reply);
            end = pppoe.end;
        } else {
            const bool confirmation = command.step == SequenceStep::Confirmation;
            const ExchangeResult reply =
                iad.Exchange(std::move(command.line), command.confirm, waits::kExchange, {},
                             confirmation ? std::span<const std::string_view>(yesTexts)
                                          : std::span<const std::string_view>(confirmPrompt));
            taken = reply.holds[0];
            restarting = confirmation && reply.holds[1];
            end = reply.end;
        }
        if (!taken)
            return FailedAt(command.step, end);
    }

    // A device that restarts by itself leaves its command line on its own.
    if (!restarting) {
        for (std::string_view leaving : kLeavingCommands)
            iad.Exchange(std::string(leaving), 0, waits::kClosingLine);
    }
    return {SequenceOutcome::Succeeded};
}
