// What the command channel has to tell the user. The channel only names the case; the caller
// installs the sink that turns it into a message (the wizard's boxes, a terminal's lines).
#pragma once

#include <functional>

enum class ChannelNotice {
    NoSocket,      // no socket could be made for the login
    NoIadFound,    // neither address answered with a login prompt
    IadBusy,       // the IAD reports the user logged in already, or too many users
    LoginRefused,  // the IAD did not take the login: asked again after the password, or hung up
};

using ChannelNoticeSink = std::function<void(ChannelNotice)>;

// An empty sink writes the notice to the standard error stream, so none is lost. Returns the
// sink it replaces.
ChannelNoticeSink SetChannelNoticeSink(ChannelNoticeSink sink);
void ReportChannelNotice(ChannelNotice notice);
