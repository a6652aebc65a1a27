#include "channel/channel_wait.h"

#include <algorithm>
#include <climits>

#include "base/link_lost.h"
#include "base/settings.h"
#include "channel/channel_keep_alive.h"
#include "channel/channel_observer.h"
#include "channel/channel_seams.h"
#include "channel/iad_socket.h"
#include "channel/socket_errors.h"

ChannelWait::ChannelWait(CIadSocket& socket, const WaitPolicy& policy)
    : ChannelWait(socket, policy, ChannelNow()) {}

ChannelWait::ChannelWait(CIadSocket& socket, const WaitPolicy& policy, long long startedAt)
    : m_socket(socket),
      m_policy(policy),
      m_startedAt(startedAt),
      m_silentSince(ChannelNow()),
      m_lastReading(m_silentSince) {}

WaitEnd ChannelWait::Run(std::string_view awaited,
                         const std::function<bool(std::string_view text)>& onChunk) {
    const WaitEnd end = Poll(onChunk);
    if (!ChannelObservers().empty()) {
        const long long elapsed = ChannelNow() - m_startedAt;
        const int error = CAsyncSocket::LastSocketError();
        TellChannelObservers(
            [&](ChannelObserver& o) { o.WaitEnded(awaited, end, elapsed, error); });
    }
    return end;
}

WaitEnd ChannelWait::Poll(const std::function<bool(std::string_view text)>& onChunk) {
    char buffer[CIadSocket::kChunkSize];
    const int linkWake = m_policy.stopOnLinkLost ? LinkLostWakeFd() : -1;
    for (;;) {
        const int n = m_socket.ReceiveChunk(buffer, CIadSocket::kChunkSize);
        // The time since the last poll was spent waiting for this one: empty polls all along.
        const long long now = ChannelNow();
        m_countedMs += now - m_lastReading;
        m_lastReading = now;
        if (n > 0) {
            if (m_policy.countRestartsOnData)
                m_countedMs = 0;
            if (onChunk(std::string_view(buffer, static_cast<size_t>(n))))
                return WaitEnd::Found;
            KeepChannelAlive();  // a device that never stops talking holds the wait too
            m_silentSince = m_lastReading = ChannelNow();
            if (m_silentSince - m_startedAt >= m_policy.ceilingMs)
                return WaitEnd::Ceiling;  // a device that never stops talking
            continue;
        }
        if (m_policy.stopOnLinkLost && g_linkLost.load() == 1)
            return WaitEnd::LinkLost;
        if (m_policy.stopOnStoppingError && IsStoppingError(CAsyncSocket::LastSocketError()))
            return WaitEnd::Closed;
        if (m_socket.ReadEnded())
            return WaitEnd::Closed;
        const bool connected = m_socket.NoteConnected();

        const int emptyPolls = EmptyPollsIn(m_policy, m_countedMs);
        switch (JudgeQuiet(m_policy, emptyPolls, now, m_startedAt, m_silentSince).step) {
            case QuietStep::Poll:
            case QuietStep::Idle:
                break;
            case QuietStep::Silent:
                return WaitEnd::Silent;
            case QuietStep::Ceiling:
                return WaitEnd::Ceiling;
        }
        const long long waitMs = QuietWaitMs(m_policy, emptyPolls, now, m_startedAt, m_silentSince);
        if (ChannelIdle(m_socket.Handle(), static_cast<int>(std::min<long long>(waitMs, INT_MAX)),
                        {.connecting = !connected, .wakeFd = linkWake}))
            DropStaleLinkLostWake();  // woken for a flag that has been cleared since
    }
}
