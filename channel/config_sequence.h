// The configuration the apply page sends: the commands for the chosen mode, the device's
// confirmation, and the way out of its command line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/login_account.h"
#include "base/markers.h"
#include "base/wan_config.h"
#include "channel/channel_wait.h"
#include "channel/login_outcome.h"

class CIadSocket;

enum class SequenceOutcome {
    NoChannel,  // neither the old connection nor a new login reached configuration mode
    Failed,     // the IAD did not take the configuration
    Succeeded,
};

// The exchanges whose replies the sequence judges.
enum class SequenceStep {
    PppoeLine,     // the PPPoE account: the reply must hold the user name or the password
    AddressMode,   // the address-mode command: the reply must hold the confirmation prompt
    Confirmation,  // "y": the reply must announce the change
};

// One configuration command as the sequence sends it, and the step whose reply judges it.
struct ConfigCommand {
    SequenceStep step;
    std::string line;  // the PPPoE line holds the password: whoever takes it wipes it
    char confirm = 0;  // the reply ends at the confirmation prompt
};
// The commands of `config` in the order they go out: the PPPoE account (pppoe only), the
// address mode, the confirmation. The sequence sends these; a check without a device shows
// them.
std::vector<ConfigCommand> ConfigurationCommands(const WanConfig& config);
// What leaves the device's command line after the confirmation, unless it restarts by itself:
// each an exchange of its own.
inline constexpr std::string_view kLeavingCommands[] = {marker::kLineEnd, command::kExit,
                                                        command::kExitLine};

// How the sequence ended, and why when it did not succeed.
struct SequenceResult {
    SequenceOutcome outcome = SequenceOutcome::Failed;
    // NoChannel: why the new login failed; None when it logged in but configuration mode was
    // not reached.
    LoginFailure login = LoginFailure::None;
    // Failed: the exchange whose reply lacked what it must hold, and how the wait for that
    // reply ended (Found: the reply came whole and said no).
    SequenceStep step = SequenceStep::AddressMode;
    ExchangeEnd end = ExchangeEnd::Found;
};

struct SequenceHooks {
    std::function<void()> startMonitor{};   // after g_linkLost is cleared, before any command
    std::function<void()> commandsBegin{};  // the channel stands; the commands are about to go
};

// Sends `config` over `iad`, an opened channel; a connection that no longer answers is
// replaced by a new login with `login`. Shows no message; the channel's observers hear of
// every exchange.
SequenceResult RunConfigurationSequence(CIadSocket& iad, const WanConfig& config,
                                        const LoginAccount& login, const SequenceHooks& hooks);
