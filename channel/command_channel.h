// Opening the command channel: the one socket, logged in, in configuration mode, with the
// IAD's alarm output switched off.
#pragma once

#include <memory>

class CIadSocket;

// The one connection to the IAD, from a successful OpenCommandChannel to the end of the run.
extern std::unique_ptr<CIadSocket> g_iadSocket;

enum class ChannelOpenResult {
    Opened,       // g_iadSocket is set and in configuration mode
    LoginFailed,  // the login did not succeed; g_iadSocket is null again
    SetupFailed,  // no socket object, or configuration mode not reached; g_iadSocket null
};

ChannelOpenResult OpenCommandChannel();

// Closes and drops the connection (tests start each case without one).
void ResetCommandChannel();
