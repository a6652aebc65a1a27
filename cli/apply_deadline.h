// Keeps the apply's deadline (interrupts.h) as the sequence goes: from the start of each
// exchange, that exchange's ceiling and those of the exchanges that may follow it, so that an
// interrupt held during the apply can say how long the device may still take at most.
#pragma once

#include <string_view>

#include "base/wan_config.h"
#include "channel/channel_observer.h"

class ApplyDeadline : public ChannelObserver {
  public:
    // `config` is the device's and outlives the observer.
    explicit ApplyDeadline(const WanConfig& config) : m_config(config) {}
    ~ApplyDeadline() override;  // the deadline is forgotten
    ApplyDeadline(const ApplyDeadline&) = delete;
    ApplyDeadline& operator=(const ApplyDeadline&) = delete;

    // The commands are about to go: the whole sequence lies ahead.
    void Begin();
    void Exchanging(std::string_view command) override;

  private:
    const WanConfig& m_config;
    bool m_begun = false;
};
