#include "pages/channel_messages.h"

#include "pages/show_message.h"
#include "pages/system_box.h"

QPointer<QWidget> g_ownerWnd;

void ShowLoginFailure(LoginFailure failure) {
    switch (failure) {
        case LoginFailure::None:
            return;
        case LoginFailure::NoSocket:
            ShowSystemErrorBox(g_ownerWnd.data());
            return;
        case LoginFailure::NoIad:
            ShowStringMessage(135);
            return;
        case LoginFailure::Busy:
            ShowStringMessage(134);
            return;
        case LoginFailure::Refused:
            ShowStringMessage(154);
            return;
    }
}
