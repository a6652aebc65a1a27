#include "pages/channel_messages.h"

#include "app/settings.h"
#include "app/system_message.h"
#include "pages/show_message.h"

void ShowChannelNotice(ChannelNotice notice) {
    switch (notice) {
        case ChannelNotice::NoSocket:
            ShowSystemErrorBox(g_ownerWnd.data());
            return;
        case ChannelNotice::NoIadFound:
            ShowStringMessage(135);
            return;
        case ChannelNotice::IadBusy:
            ShowStringMessage(134);
            return;
        case ChannelNotice::LoginRefused:
            ShowStringMessage(154);
            return;
    }
}

void InstallChannelMessages() {
    SetChannelNoticeSink(ShowChannelNotice);
}

ChannelMessages::ChannelMessages() : m_previous(SetChannelNoticeSink(ShowChannelNotice)) {}

ChannelMessages::~ChannelMessages() {
    SetChannelNoticeSink(std::move(m_previous));
}
