#include "app/setup_app.h"

#include <iostream>
#include <string>

#include "base/iad_constants.h"
#include "base/platform_init.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "channel/start_checks.h"
#include "monitor/fatal_end.h"
#include "monitor/socket_check.h"
#include "pages/agreement_dlg.h"
#include "pages/apply_dlg.h"
#include "pages/mode_dlg.h"
#include "pages/pppoe_dlg.h"
#include "pages/static_ip_dlg.h"
#include "pages/system_box.h"

bool CSetupApp::StartUp() {
    const StartCheckResult check = CheckStartUp(m_guard);
    switch (check.check) {
        case StartCheck::OtherCopyRunning:
            AfxMessageBox(QString::fromLatin1(kOtherCopyText));
            return false;
        case StartCheck::NoSocketLibrary:
            AfxMessageBox(LoadResString(string_id::kSocketInitFailed));
            return false;
        case StartCheck::NoIcmpSocket:
            // Shown here, before any page opens, instead of half-way through the configuration.
            std::cerr << MonitorSocketAdvice(check.socketError) << std::endl;
            ShowSystemMessage(
                MonitorFatalMessage("socket error: " + std::to_string(check.socketError)));
            m_exitStatus = 1;
            return false;
        case StartCheck::Ready:
            break;
    }
    return AfxInitRichEdit();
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
        m_guard.Acquire(kInstanceName);
    return false;
}
