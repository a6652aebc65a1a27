#include "pages/channel_messages.h"

#include "pages/show_message.h"
#include "pages/system_box.h"

QPointer<QWidget> g_ownerWnd;

void ShowChannelOutcome(ChannelOutcome outcome, QWidget* owner) {
    const OutcomeReport& report = ReportOf(outcome);
    if (report.message)
        ShowStringMessage(report.message);
    else if (report.systemErrorBox)
        ShowSystemErrorBox(owner ? owner : g_ownerWnd.data());
}
