// The configuration the apply page sends: the commands for the chosen mode, the device's
// confirmation, and the way out of its command line.
#pragma once

#include <functional>

#include "base/login_account.h"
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
