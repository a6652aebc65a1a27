// The configuration the apply page sends: the commands for the chosen mode, the device's
// confirmation, and the way out of its command line.
#pragma once

#include <functional>
#include <string_view>

enum class SequenceOutcome {
    NoChannel,  // neither the old connection nor a new login reached configuration mode
    Failed,     // the IAD did not take the configuration
    Succeeded,
};

struct SequenceHooks {
    std::function<void()> startMonitor{};   // after g_linkLost is cleared, before any command
    std::function<void()> commandsBegin{};  // the channel stands; the commands are about to go
    // Told each command line and what the IAD answered, in order; it only watches (the command
    // line front end reports its steps through it).
    std::function<void(std::string_view command, std::string_view reply)> exchanged{};
};

// Runs on g_iadSocket with the shared settings. Shows no message itself (a login may).
SequenceOutcome RunConfigurationSequence(const SequenceHooks& hooks);
