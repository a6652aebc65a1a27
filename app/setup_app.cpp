#include "app/setup_app.h"

#include <iostream>
#include <string>

#include "base/iad_constants.h"
#include "base/platform_init.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "monitor/fatal_end.h"
#include "monitor/socket_check.h"
#include "pages/agreement_dlg.h"
#include "pages/apply_dlg.h"
#include "pages/mode_dlg.h"
#include "pages/pppoe_dlg.h"
#include "pages/static_ip_dlg.h"
#include "pages/system_box.h"

bool CSetupApp::StartUp() {
    if (m_guard.Acquire(kGuardName) == 0) {
        AfxMessageBox(QStringLiteral("The other Tarnvex_mini tool is running now!"));
        return false;
    }
    if (!AfxSocketInit()) {
        AfxMessageBox(LoadResString(103));
        return false;
    }
    // The link monitor's socket is opened only once the apply page has started to send; a
    // run that cannot watch the link would then end half-way through the configuration. Its
    // fatal end is shown here instead, before any page opens.
    if (int error = MonitorSocketError()) {
        std::cerr << MonitorSocketAdvice(error) << std::endl;
        ShowSystemMessage(MonitorFatalMessage("socket error: " + std::to_string(error)));
        m_exitStatus = 1;
        return false;
    }
    if (!AfxInitRichEdit())
        return false;
    return true;
}

namespace {

// Constructs a page, runs it modally and gives its result once it has closed.
template <class Page>
int RunPage() {
    Page page;
    page.DoModal();
    return page.m_nResult;
}

}  // namespace

bool CSetupApp::InitInstance() {
    if (!StartUp())
        return false;
    if (RunPage<CAgreementDlg>() == -1)
        return false;
    if (RunPage<CModeDlg>() != 0)
        return false;
    if (g_connMode == conn_mode::kPppoe) {
        if (RunPage<CPppoeDlg>() != 0)
            return false;
    } else if (g_connMode == conn_mode::kStatic) {
        if (RunPage<CStaticIpDlg>() != 0)
            return false;
    }
    // After a completed run the guard forgets its handle and looks for the window once more.
    if (RunPage<CApplyDlg>() == 0)
        m_guard.Acquire(kGuardName);
    return false;
}
