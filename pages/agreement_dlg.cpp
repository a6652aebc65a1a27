#include "pages/agreement_dlg.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "base/login_settings.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "channel/command_channel.h"
#include "controls/read_only_rich_edit.h"
#include "controls/skin_button.h"
#include "pages/channel_messages.h"
#include "pages/wait_cursor.h"

namespace {

constexpr COLORREF kAgreementText = 0x00000000;

}  // namespace

CAgreementDlg::CAgreementDlg() : CWizardPage(template_id::kAgreementPage) {
    m_viewAgreement = Control<CReadOnlyRichEdit>(kAgreementView);
    m_btnDecline = Control<CSkinButton>(IDCANCEL);
    m_btnAccept = Control<CSkinButton>(IDOK);
    OnInitDialog();
}

void CAgreementDlg::OnInitDialog() {
    g_ownerWnd = this;

    m_viewAgreement->setPlainText(LoadAgreementText());
    SetControlText(IDOK, string_id::kAccept);
    SetControlText(IDCANCEL, string_id::kDecline);
    SetControlText(kVersionLabel, string_id::kVersionLabel);

    SetBlueScheme(m_btnDecline);
    SetBlueScheme(m_btnAccept);

    SetPageColor(kPageBlue);
    SetTextColor(kVersionLabel, kPageCyan);
    KeepSystemColors(m_viewAgreement);
    // Black on white whatever the desktop's theme: a dark theme's light text would vanish on
    // the white.
    m_viewAgreement->SetBackgroundColor(kPageWhite);
    m_viewAgreement->SetTextColor(kAgreementText);

    // Ahead of the buttons, which take Up and Down for moving the focus.
    m_btnAccept->installEventFilter(this);
    m_btnDecline->installEventFilter(this);

    FocusFirstTabStop();
}

bool CAgreementDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == m_btnAccept || watched == m_btnDecline) &&
        m_viewAgreement->ScrollByKey(static_cast<QKeyEvent*>(event)))
        return true;
    return CWizardPage::eventFilter(watched, event);
}

void CAgreementDlg::keyPressEvent(QKeyEvent* event) {
    // The page itself holds the focus while both buttons are disabled, and after them.
    if (m_viewAgreement->ScrollByKey(event)) {
        event->accept();
        return;
    }
    CWizardPage::keyPressEvent(event);
}

void CAgreementDlg::OnOK() {
    RunChannelAction([this] { OpenChannel(); });
}

void CAgreementDlg::OpenChannel() {
    m_btnAccept->setEnabled(false);
    m_btnDecline->setEnabled(false);
    // Painted at once, before the first wait, however short it is.
    m_btnAccept->repaint();
    m_btnDecline->repaint();
    WaitCursor waitCursor;

    // Read for each attempt: a user who put the IAD's login right after a refusal tries it
    // with the next press.
    LoadLoginSettings();
    const ChannelOpening opened = OpenCommandChannel({g_loginUser, g_loginPassword});
    switch (opened.result) {
        case ChannelOpenResult::Opened:
            m_nResult = 0;
            QDialog::accept();
            return;
        case ChannelOpenResult::LoginFailed:
            ShowChannelOutcome(*OutcomeOf(opened));
            m_nResult = -1;
            m_btnAccept->setEnabled(true);
            m_btnDecline->setEnabled(true);
            return;
        case ChannelOpenResult::SetupFailed:
            m_nResult = -1;
            m_btnAccept->setEnabled(true);
            m_btnDecline->setEnabled(true);
            waitCursor.Restore();
            ShowChannelOutcome(*OutcomeOf(opened), this);
            QDialog::reject();
            return;
    }
}

void CAgreementDlg::accept() {
    if (!ShouldRefuse(false))
        OnOK();
}

void CAgreementDlg::reject() {
    if (!ShouldRefuse(true))
        OnCancel();
}

void CAgreementDlg::OnCancel() {
    m_nResult = -1;
    QDialog::reject();
}
