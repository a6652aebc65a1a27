#include "pages/channel_messages.h"

#include "base/settings.h"
#include "pages/show_message.h"
#include "pages/system_box.h"

int ChannelNoticeStringId(ChannelNotice notice) {
    switch (notice) {
        case ChannelNotice::NoSocket:
            return 0;
        case ChannelNotice::NoIadFound:
            return 135;
        case ChannelNotice::IadBusy:
            return 134;
        case ChannelNotice::LoginRefused:
            return 154;
    }
    return 0;
}

void ShowChannelNotice(ChannelNotice notice) {
    if (const int id = ChannelNoticeStringId(notice))
        ShowStringMessage(id);
    else
        ShowSystemErrorBox(g_ownerWnd.data());
}

void InstallChannelMessages() {
    SetChannelNoticeSink(ShowChannelNotice);
}

ChannelMessages::ChannelMessages() : m_previous(SetChannelNoticeSink(ShowChannelNotice)) {}

ChannelMessages::~ChannelMessages() {
    SetChannelNoticeSink(std::move(m_previous));
}
