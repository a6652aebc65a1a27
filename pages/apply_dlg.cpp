#include "pages/apply_dlg.h"

#include <QLabel>
#include <memory>

#include "base/codepage.h"
#include "base/iad_constants.h"
#include "base/login_settings.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "channel/channel_seams.h"
#include "channel/command_channel.h"
#include "channel/config_sequence.h"
#include "channel/link_monitor_thread.h"
#include "controls/button_schemes.h"
#include "controls/skin_button.h"
#include "pages/channel_messages.h"
#include "pages/line_and_button.h"
#include "pages/wait_cursor.h"

namespace {

// What the pages stored, as the sequence sends it.
WanConfig StoredConfig() {
    return {g_connMode, g_pppoeUser, g_pppoePassword, g_staticIp, g_staticMask, g_staticGateway};
}

void StartMonitor(CApplyDlg* page) {
    if (ChannelSeam().startMonitor) {
        ChannelSeam().startMonitor();
    } else {
        StartLinkMonitorThread(page);
    }
}

}  // namespace

int ApplyStatusStringId(const std::string& mode) {
    if (mode == conn_mode::kPppoe)
        return string_id::kSettingPppoe;
    if (mode == conn_mode::kDhcp)
        return string_id::kSettingDhcp;
    return string_id::kSettingStatic;
}

CApplyDlg::CApplyDlg() : CWizardPage(template_id::kApplyPage) {
    m_btnOk = Control<CSkinButton>(IDOK);
    m_statusText = Control<QLabel>(kStatusControl);
    OnInitDialog();
}

void CApplyDlg::OnInitDialog() {
    SetControlText(kStatusControl, ApplyStatusStringId(g_connMode));
    SetControlText(IDOK, string_id::kOk);
    ApplyGreyScheme(m_btnOk);
    // A grey page with the mode line in black straight on it.
    SetPageColor(kSchemeGrey);
    SetTextColor(kStatusControl, kSchemeBlack);

    // The width follows the mode line, ten pixels a byte; both placements use the outer width.
    const int w = 10 * GbkByteLength(m_statusText->text().toStdString());
    PlaceLineAndButton(this, QSize(w, kOuterHeight), m_statusText, m_btnOk, (w - 80) / 2, 80);
}

void CApplyDlg::accept() {
    if (!ShouldRefuse(false))
        OnOK();
}

void CApplyDlg::reject() {
    if (!ShouldRefuse(true))
        CWizardPage::reject();
}

void CApplyDlg::OnOK() {
    RunChannelAction([this] { Configure(); });
}

void CApplyDlg::Configure() {
    // Read for each press: a new login, should the connection need one, uses the file as it
    // is now.
    LoadLoginSettings();
    std::unique_ptr<WaitCursor> waitCursor;
    const SequenceResult result =
        RunConfigurationSequence(*g_iadSocket, StoredConfig(), {g_loginUser, g_loginPassword},
                                 {
                                     [this] { StartMonitor(this); },
                                     [&waitCursor] { waitCursor = std::make_unique<WaitCursor>(); },
                                 });
    waitCursor.reset();  // the arrow again before any message

    // A failed new login may have something to say; a failed sequence shows its message over
    // the page.
    const ChannelOutcome outcome = OutcomeOf(result);
    if (outcome != ChannelOutcome::Configured) {
        ShowChannelOutcome(outcome);
        done(IDCANCEL);
        return;
    }
    m_nResult = 0;
    hide();
    g_errorCaption = 0;
    ShowChannelOutcome(outcome);
    done(IDOK);
}
