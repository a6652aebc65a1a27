// The wizard's messages for what the command channel reports.
#pragma once

#include "channel/channel_notice.h"

// The string-table message of `notice`; 0 for the one shown as the system error box.
int ChannelNoticeStringId(ChannelNotice notice);

// The box the wizard shows for `notice`.
void ShowChannelNotice(ChannelNotice notice);

// Makes the channel's notices the wizard's boxes from now on.
void InstallChannelMessages();

// While it lives, the channel's notices are the wizard's boxes; the pages that open or use
// the channel hold one around the call.
class ChannelMessages {
  public:
    ChannelMessages();
    ~ChannelMessages();
    ChannelMessages(const ChannelMessages&) = delete;
    ChannelMessages& operator=(const ChannelMessages&) = delete;

  private:
    ChannelNoticeSink m_previous;
};
