// One command and the IAD's reply to it.
#include <string>

#include "app/settings.h"
#include "channel/channel_seams.h"
#include "channel/iad_socket.h"
#include "channel/markers.h"
#include "channel/reply_rules.h"
#include "channel/socket_errors.h"
#include "channel/stream_search.h"

namespace {

constexpr int kPauseAfterSendMs = 100;
constexpr int kPauseAfterEmptyPollMs = 1;

}  // namespace

std::string CIadSocket::Exchange(std::string command, char confirm) {
    const std::string_view endMarker = EndMarkerFor(command, confirm != 0);
    if (command != command::kYes) {
        SendText(marker::kLineEnd);
        ChannelSleep(kPauseAfterSendMs);
    }
    SendText(command);
    ChannelSleep(kPauseAfterSendMs);
    SendText(marker::kLineEnd);
    ChannelSleep(kPauseAfterSendMs);

    std::string text;
    if (IsStoppingError(LastSocketError()))
        return text;

    char buffer[kChunkSize];
    StreamSearch echoSearch(command);
    StreamSearch markerSearch(endMarker);
    bool echoed = false;
    int emptyPolls = 0;
    for (;;) {
        int n = ReceiveChunk(buffer, kChunkSize);
        if (n <= 0) {
            ++emptyPolls;
            ChannelSleep(kPauseAfterEmptyPollMs);
            if (g_linkLost.load() == 1)
                break;
            if (IsStoppingError(LastSocketError()))
                break;
            if (emptyPolls < kExchangePollBound)
                continue;
            break;
        }
        emptyPolls = 0;
        text += ChunkText(buffer, n);
        if (!echoed) {
            size_t echoAt = echoSearch.Find(text);
            if (echoAt == std::string::npos)
                continue;
            echoed = true;
            text.erase(0, echoAt);  // the reply starts with the echo; older output goes
        }
        if (markerSearch.Find(text) != std::string::npos)
            break;
    }
    return text;
}
