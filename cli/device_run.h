// One device configured the way the wizard does it: the channel opened as the agreement page
// opens it, then the apply page's sequence under the link monitor.
#pragma once

#include <string>

#include "base/login_account.h"
#include "base/wan_config.h"
#include "cli/cli_status.h"
#include "cli/progress.h"

struct DeviceOutcome {
    int status = cli_status::kFailed;
    std::string address;         // the address that answered, empty when none did
    int message = 0;             // the last string-table message shown for the device; 0 for none
    std::string english;         // that message's English line as shown; empty: the table's
    Cause cause = Cause::NoIad;  // its word in the results log; by default nothing was reached
};

// "refused-login: The IAD refused the login; ..." as the result line says it.
std::string ResultLine(const DeviceOutcome& outcome);

struct DeviceRunOptions {
    // A device that answers ICMP echo may start its telnet service a little later: a refused
    // connection is tried again for this long (0: not at all).
    int retryRefusedMs = 0;
    // The English line when no IAD is found, in place of the table's: a computer that is not
    // on the IAD's network is told so, not to check the cable. Empty: the table's.
    std::string noIadEnglish;
};

// Sends `config` to the device, logged in with `login`; reports every step to `progress` as
// the channel tells it, and what the wizard would show for each failure.
DeviceOutcome ConfigureDevice(const WanConfig& config, const LoginAccount& login,
                              Progress& progress, const DeviceRunOptions& options = {});
