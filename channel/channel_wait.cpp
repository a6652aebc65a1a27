#include "channel/channel_wait.h"

#include <climits>

#include "base/settings.h"
#include "channel/channel_keep_alive.h"
#include "channel/channel_observer.h"
#include "channel/channel_seams.h"
#include "channel/iad_socket.h"
#include "channel/socket_errors.h"

namespace {

// Between two readings of the clock when the polls have no pause; a reading costs more than
// a poll of an empty socket, and this many polls last well under a millisecond.
constexpr int kPollsPerClockReading = 1024;

}  // namespace

ChannelWait::ChannelWait(CIadSocket& socket, const WaitPolicy& policy)
    : ChannelWait(socket, policy, ChannelNow()) {}

ChannelWait::ChannelWait(CIadSocket& socket, const WaitPolicy& policy, long long startedAt)
    : m_socket(socket), m_policy(policy), m_startedAt(startedAt), m_silentSince(ChannelNow()) {}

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
    for (;;) {
        const int n = m_socket.ReceiveChunk(buffer, CIadSocket::kChunkSize);
        if (n > 0) {
            if (m_policy.countRestartsOnData)
                m_emptyPolls = 0;
            if (onChunk(std::string_view(buffer, static_cast<size_t>(n))))
                return WaitEnd::Found;
            KeepChannelAlive();  // a device that never stops talking holds the wait too
            m_silentSince = ChannelNow();
            if (m_silentSince - m_startedAt >= m_policy.ceilingMs)
                return WaitEnd::Ceiling;  // a device that never stops talking
            continue;
        }
        if (m_emptyPolls < INT_MAX)
            ++m_emptyPolls;
        if (m_socket.ReadOnlyCommands())
            KeepChannelAlive();  // a flood of commands without text costs each poll a read too
        if (m_policy.pauseMs > 0)
            ChannelSleep(m_policy.pauseMs);
        if (m_policy.stopOnLinkLost && g_linkLost.load() == 1)
            return WaitEnd::LinkLost;
        if (m_policy.stopOnStoppingError && IsStoppingError(CAsyncSocket::LastSocketError()))
            return WaitEnd::Closed;
        if (m_socket.ReadEnded())
            return WaitEnd::Closed;
        if (m_policy.pauseMs == 0 && m_emptyPolls < m_policy.pollBound &&
            m_emptyPolls % kPollsPerClockReading != 0)
            continue;
        if (m_policy.pauseMs == 0)
            KeepChannelAlive();  // a pause keeps the front end alive by itself
        m_socket.NoteConnected();

        const QuietDecision quiet =
            JudgeQuiet(m_policy, m_emptyPolls, ChannelNow(), m_startedAt, m_silentSince);
        switch (quiet.step) {
            case QuietStep::Poll:
                break;
            case QuietStep::Idle:
                ChannelIdle(m_socket.Handle(),
                            static_cast<int>(quiet.idleMs < INT_MAX ? quiet.idleMs : INT_MAX));
                break;
            case QuietStep::Silent:
                return WaitEnd::Silent;
            case QuietStep::Ceiling:
                return WaitEnd::Ceiling;
        }
    }
}
