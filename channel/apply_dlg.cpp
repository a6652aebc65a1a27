/*
 * Shows the page that applies the chosen connection mode: a status line and an OK button. OK runs
 * the configuration sequence with two callbacks, one that starts the link monitor and one that
 * puts up the wait cursor. The sequence's outcome then decides which message appears and which
 * result the dialog closes with.
 */
#include "channel/apply_dlg.h"

#include <QLabel>
#include <memory>

#include "app/codepage.h"
#include "app/settings.h"
#include "channel/channel_seams.h"
#include "channel/config_sequence.h"
#include "controls/button_schemes.h"
#include "controls/skin_button.h"
#include "monitor/link_monitor.h"
#include "monitor/worker_thread.h"
#include "pages/channel_messages.h"
#include "pages/show_message.h"
#include "pages/wait_cursor.h"

namespace {

constexpr COLORREF kGrey = 0x00BEBEBE;
constexpr COLORREF kBlack = 0x00000000;

void StartMonitor(CApplyDlg* page) {
    if (Seams().startMonitor) {
        Seams().startMonitor();
    } else {
        AfxBeginThread(LinkMonitorThreadProc, page);
    }
}

}  // namespace

// The argument is ignored, so the monitor never reaches the page through it.
unsigned LinkMonitorThreadProc(void*) {
    RunLinkMonitor();
    return 0;
}

// Any mode other than the two named ones, an empty one included, gets 139.
int ApplyStatusStringId(const std::string& mode) {
    if (mode == "pppoe")
        return 137;
    if (mode == "dhcp")
        return 138;
    return 139;
}

CApplyDlg::CApplyDlg() : CWizardPage(168) {
    m_btnOk = Control<CSkinButton>(IDOK);
    m_statusText = Control<QLabel>(kStatusControl);
    // Runs last, since it uses both control pointers.
    OnInitDialog();
}

void CApplyDlg::OnInitDialog() {
    SetControlText(kStatusControl, ApplyStatusStringId(g_connMode));
    SetControlText(IDOK, 110);
    ApplyGreyScheme(m_btnOk);
    // A grey page with the mode line in black straight on it.
    SetPageColor(kGrey);
    SetTextColor(kStatusControl, kBlack);

    // The width follows the mode line, ten pixels a byte; both placements use the outer width.
    const int w = 10 * GbkByteLength(m_statusText->text().toStdString());
    SetOuterSize(this, QSize(w, kOuterHeight));
    const QRect client = rect();
    // For a line of 24 bytes w is 240: the label is 224 wide with 8 pixels on either side, and the
    // button starts at 80, centred.
    m_statusText->setGeometry(8, client.top() + 10, w - 16, 30);
    m_btnOk->setGeometry((w - 80) / 2, client.height() - 40, 80, 30);
}

void CApplyDlg::accept() {
    OnOK();
}

void CApplyDlg::OnOK() {
    // Declared outside the block because the second callback fills it by reference and the cursor
    // must last until the sequence has returned.
    std::unique_ptr<WaitCursor> waitCursor;
    SequenceOutcome outcome;
    {
        ChannelMessages messages;  // a new login may have something to say
        outcome = RunConfigurationSequence({
            [this] { StartMonitor(this); },
            [&waitCursor] { waitCursor = std::make_unique<WaitCursor>(); },
        });
    }
    waitCursor.reset();  // the arrow again before any message

    switch (outcome) {
        // Closes without a message of its own, unlike a failure.
        case SequenceOutcome::NoChannel:
            done(IDCANCEL);
            return;
        case SequenceOutcome::Failed:
            ShowStringMessage(133);
            done(IDCANCEL);
            return;
        case SequenceOutcome::Succeeded:
            m_nResult = 0;
            hide();
            g_errorCaption = 0;
            ShowStringMessage(140);
            done(IDOK);
            return;
    }
}
