// The wizard's messages for what the command channel reports.
#pragma once

#include <QPointer>
#include <QWidget>

#include "channel/channel_outcome.h"

// The agreement page's window, which owns the system error box of a login without a socket.
// It outlives that window, so it is a guarded pointer that turns null once the page is gone;
// a box shown with no owner is then sound.
extern QPointer<QWidget> g_ownerWnd;

// The box the wizard shows for `outcome` (the outcome table's): its string-table message, the
// system error box owned by `owner` (null: g_ownerWnd), or nothing.
void ShowChannelOutcome(ChannelOutcome outcome, QWidget* owner = nullptr);
