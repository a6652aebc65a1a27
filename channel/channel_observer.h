// What happens on the command channel, told as it happens to whoever watches it: a record of
// the dialogue, a front end's progress. The channel has none by default; an observer sees
// the events from its registration on, on the thread that runs the channel, and must not
// use the channel from inside them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channel_wait.h"
#include "channel/login_outcome.h"
#include "channel/telnet_filter.h"

// Bytes of a sent line that hold a password, as its sender knows them.
struct SecretSpan {
    size_t offset = 0;
    size_t length = 0;
};

class ChannelObserver {
  public:
    virtual ~ChannelObserver() = default;

    // A login attempt connects to `address`:`port`; attempt 1 is the first address.
    virtual void Connecting(int /*attempt*/, const std::string& /*address*/,
                            unsigned short /*port*/) {}
    // That connection stands.
    virtual void Connected() {}
    // One send of a line's text or of its line end, before telnet's doubling of 0xFF.
    virtual void Sent(std::string_view /*text*/, std::span<const SecretSpan> /*secrets*/) {}
    // One read that brought bytes: its data and telnet commands in the order they came.
    virtual void Received(std::span<const TelnetPiece> /*pieces*/) {}
    // Telnet's answers that went out: whole commands (negotiation, and the window size).
    virtual void Answered(std::string_view /*commands*/) {}
    // A wait ended: what it waited for, how, after how long on the channel's clock (from the
    // wait's start; an exchange's from its first send), and the socket's last error then.
    virtual void WaitEnded(std::string_view /*awaited*/, WaitEnd /*how*/, long long /*elapsedMs*/,
                           int /*lastError*/) {}
    // A login attempt has come to its end.
    virtual void LoginConcluded(const LoginAttemptReport& /*report*/) {}
    // The command line is in configuration mode: "configure terminal" was answered.
    virtual void ConfigModeReached() {}
    // An exchange of `command` begins: its sends follow, then the wait for its reply.
    virtual void Exchanging(std::string_view /*command*/) {}
    // One exchange is over: its command line, the reply as collected (from the echo on; a line
    // that holds a password has it in its echo too), how the wait for it ended, and how many
    // bytes of a long reply were left out after its first ReplyCollector::kHeadKept.
    virtual void Exchanged(std::string_view /*command*/, std::string_view /*reply*/,
                           ExchangeEnd /*how*/, size_t /*leftOut*/) {}
};

// Registers an observer until it is removed; the caller keeps it alive meanwhile.
void AddChannelObserver(ChannelObserver* observer);
void RemoveChannelObserver(ChannelObserver* observer);

// The registered observers, in the order of their registration.
const std::vector<ChannelObserver*>& ChannelObservers();

// Tells every observer: `event` is called with each of them.
template <class Event>
void TellChannelObservers(Event&& event) {
    for (ChannelObserver* observer : ChannelObservers())
        event(*observer);
}

// Registers an observer for as long as it lives.
class ScopedChannelObserver {
  public:
    explicit ScopedChannelObserver(ChannelObserver& observer) : m_observer(&observer) {
        AddChannelObserver(m_observer);
    }
    ~ScopedChannelObserver() { RemoveChannelObserver(m_observer); }
    ScopedChannelObserver(const ScopedChannelObserver&) = delete;
    ScopedChannelObserver& operator=(const ScopedChannelObserver&) = delete;

  private:
    ChannelObserver* m_observer;
};
