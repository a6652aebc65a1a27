// Exit statuses of the command line: a device's come from the channel's outcome table.
#pragma once

#include "channel/channel_outcome.h"

namespace cli_status {
inline constexpr int kConfigured = ReportOf(ChannelOutcome::Configured).status;
// The device said no, went away, or the run could not go on.
inline constexpr int kFailed = ReportOf(ChannelOutcome::NotTaken).status;
inline constexpr int kBadInput = 2;  // nothing was sent
inline constexpr int kNoIad = ReportOf(ChannelOutcome::NoIad).status;
// The login is not the device's (message 154).
inline constexpr int kRefusedLogin = ReportOf(ChannelOutcome::LoginRefused).status;
// Someone else manages the device (message 134).
inline constexpr int kBusy = ReportOf(ChannelOutcome::Busy).status;
inline constexpr int kStopped = 130;  // stopped by a signal in a batch
}  // namespace cli_status
