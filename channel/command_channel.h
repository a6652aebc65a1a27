// Opening the command channel: the one socket, logged in, in configuration mode, with the
// IAD's alarm output switched off.
#pragma once

#include <memory>

#include "base/login_account.h"
#include "channel/login_outcome.h"

class CIadSocket;

// The one connection to the IAD, from a successful OpenCommandChannel to the end of the run.
extern std::unique_ptr<CIadSocket> g_iadSocket;

enum class ChannelOpenResult {
    Opened,       // g_iadSocket is set and in configuration mode
    LoginFailed,  // the login did not succeed; g_iadSocket is null again
    SetupFailed,  // no socket object, or configuration mode not reached; g_iadSocket null
};

// How the opening went and, for a failed login, why: the front end's message comes from it.
struct ChannelOpening {
    ChannelOpenResult result = ChannelOpenResult::SetupFailed;
    LoginFailure login = LoginFailure::None;  // for LoginFailed
    // The socket's last error when the login gave up (ECONNREFUSED: the last address refused
    // the connection); 0 otherwise.
    int lastSocketError = 0;
};

// Logs in with `login` (the login settings' account, or the one a command line was given).
ChannelOpening OpenCommandChannel(const LoginAccount& login);

// Closes and drops the connection (tests start each case without one).
void ResetCommandChannel();
