// The one wait of the command channel: polls the socket under a WaitPolicy and hands each
// chunk's text to the caller until the caller has what it waited for or the policy ends the
// wait. After an empty poll it blocks in poll(2) until bytes come, the link is lost (for a
// wait that watches the link), or the policy's answer could change, and counts the empty
// polls of that time at the policy's rate. The empty-poll count and the clock carry on from
// one Run to the next, so two waits that share a bound are one ChannelWait.
#pragma once

#include <functional>
#include <string_view>

#include "channel/wait_policy.h"

class CIadSocket;

enum class WaitEnd {
    Found,     // the caller had what it waited for
    Silent,    // silence as long as the policy waits for
    Ceiling,   // the wait lasted as long as it may
    Closed,    // nothing more can come: end of stream, reset, refusal, a stopping error
    LinkLost,  // the link monitor gave up on the IAD
};

// How an exchange's wait for its reply ended: the wait's end, with a reply that reached its
// limit told apart from one that came whole.
enum class ExchangeEnd {
    Found,     // the end marker came after the echo
    Silent,    // the device fell silent before it
    Ceiling,   // the wait lasted as long as it may
    Closed,    // the connection ended, or had failed by the time the command went out
    LinkLost,  // the link monitor gave up on the IAD
    TooLarge,  // the reply reached its limit, or no memory was left for it
};

class ChannelWait {
  public:
    // The wait's time runs from now, or from `startedAt` on the channel's clock (the first
    // send of an exchange, before its pauses); silence is counted from now.
    ChannelWait(CIadSocket& socket, const WaitPolicy& policy);
    ChannelWait(CIadSocket& socket, const WaitPolicy& policy, long long startedAt);

    // `onChunk` gets the text of every chunk and returns true once the wait is over. The
    // channel's observers learn how the wait ended, as waiting for `awaited`.
    WaitEnd Run(std::string_view awaited,
                const std::function<bool(std::string_view text)>& onChunk);
    WaitEnd Run(const std::function<bool(std::string_view text)>& onChunk) {
        return Run({}, onChunk);
    }

  private:
    WaitEnd Poll(const std::function<bool(std::string_view text)>& onChunk);

    CIadSocket& m_socket;
    WaitPolicy m_policy;
    long long m_startedAt;
    long long m_silentSince;
    long long m_lastReading;    // of the clock, at the latest poll
    long long m_countedMs = 0;  // the silence the count of empty polls stands for
};
