// One device configured the way the wizard does it: the channel opened as the agreement page
// opens it, then the apply page's sequence under the link monitor.
#pragma once

#include <string>

#include "cli/progress.h"

// Exit statuses of the command line.
namespace cli_status {
inline constexpr int kConfigured = 0;
inline constexpr int kFailed = 1;  // the device said no, went away, or the run could not start
inline constexpr int kBadInput = 2;
inline constexpr int kNoIad = 3;
inline constexpr int kRefusedLogin = 4;
inline constexpr int kStopped = 130;  // Ctrl+C in a batch, between devices
}  // namespace cli_status

struct DeviceOutcome {
    int status = cli_status::kFailed;
    std::string address;  // the address that answered, empty when none did
};

// The word a results log gives a status.
std::string ResultWord(int status);

// Routes the channel's message boxes to `progress` and remembers the last message number.
void InstallMessageSinks(Progress& progress);

// Runs on the shared settings as ApplyJob left them; reports every step to `progress`.
DeviceOutcome ConfigureDevice(Progress& progress);
