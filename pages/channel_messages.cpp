/*
 * Maps a login failure to the box that reports it, and holds the window that owns the system error
 * box.
 */
#include "pages/channel_messages.h"

#include "base/string_table.h"
#include "pages/show_message.h"
#include "pages/system_box.h"

QPointer<QWidget> g_ownerWnd;

void ShowLoginFailure(LoginFailure failure) {
    // There is no default case, so a value added to LoginFailure shows nothing until it is handled
    // here.
    switch (failure) {
        case LoginFailure::None:
            return;
        case LoginFailure::NoSocket:
            ShowSystemErrorBox(g_ownerWnd.data());
            return;
        case LoginFailure::NoIad:
            ShowStringMessage(string_id::kNoIad);
            return;
        case LoginFailure::Busy:
            ShowStringMessage(string_id::kIadBusy);
            return;
        case LoginFailure::Refused:
            ShowStringMessage(string_id::kLoginRefused);
            return;
    }
}
