#include "app/setup_app.h"

#include "app/platform_init.h"
#include "app/system_message.h"
#include "res/string_table.h"

bool CSetupApp::StartUp() {
    if (m_guard.Acquire(kGuardName) == 0) {
        AfxMessageBox(QStringLiteral("The other Tarnvex_mini tool is running now!"));
        return false;
    }
    if (!AfxSocketInit()) {
        AfxMessageBox(LoadResString(103));
        return false;
    }
    if (!AfxInitRichEdit())
        return false;
    return true;
}

bool CSetupApp::InitInstance() {
    if (!StartUp())
        return false;
    return false;
}
