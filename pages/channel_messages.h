// The wizard's messages for what the command channel reports.
#pragma once

#include <QPointer>
#include <QWidget>

#include "channel/login_outcome.h"

// The agreement page's window, which owns the system error box of a login without a socket.
// It outlives that window, so it is a guarded pointer that turns null once the page is gone;
// a box shown with no owner is then sound.
extern QPointer<QWidget> g_ownerWnd;

// The box the wizard shows for a login that failed for `failure`: the string-table message of
// a missing, busy or refusing IAD, or the system error box owned by g_ownerWnd when no socket
// could be made. Nothing for None.
void ShowLoginFailure(LoginFailure failure);
