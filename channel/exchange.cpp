// One command and the IAD's reply to it.
#include <string>

#include "app/settings.h"
#include "channel/channel_seams.h"
#include "channel/iad_socket.h"
#include "channel/markers.h"
#include "channel/reply_collector.h"
#include "channel/reply_rules.h"
#include "channel/socket_errors.h"

namespace {

constexpr int kPauseAfterSendMs = 100;
constexpr int kPauseAfterEmptyPollMs = 1;

}  // namespace

std::string CIadSocket::Exchange(std::string command, char confirm) {
    const std::string_view endMarker = EndMarkerFor(command, confirm != 0);
    // An empty line goes out ahead of every command but kYes, which is sent alone with its line
    // end.
    if (command != command::kYes) {
        SendText(marker::kLineEnd);
        ChannelSleep(kPauseAfterSendMs);
    }
    SendText(command);
    ChannelSleep(kPauseAfterSendMs);
    SendText(marker::kLineEnd);
    ChannelSleep(kPauseAfterSendMs);

    if (IsStoppingError(LastSocketError()))
        return {};

    char buffer[kChunkSize];
    ReplyCollector reply(command, endMarker);
    int emptyPolls = 0;
    // Any bytes set the count back to zero, so kExchangePollBound limits one unbroken silence and
    // not the length of the reply. The reasons to give up are looked at only after an empty poll,
    // so bytes already waiting are collected before a lost link ends the loop.
    for (;;) {
        int n = ReceiveChunk(buffer, kChunkSize);
        if (n > 0) {
            emptyPolls = 0;
            if (reply.Add(ChunkText(buffer, n)))
                break;
            continue;
        }
        ++emptyPolls;
        ChannelSleep(kPauseAfterEmptyPollMs);
        if (g_linkLost.load() == 1)
            break;
        if (IsStoppingError(LastSocketError()))
            break;
        if (emptyPolls >= kExchangePollBound)
            break;
    }
    // Silence, a lost link or a socket error still hands back what had arrived.
    return reply.Take();
}
