// The wizard's first page: the end-user agreement, read-only on white on a blue page, and the
// accept and decline buttons. Accepting opens the command channel to the IAD while both
// buttons are disabled; the page completes only when that succeeded.
#pragma once

#include "pages/wizard_page.h"

class CReadOnlyRichEdit;
class CSkinButton;

class CAgreementDlg : public CWizardPage {
    Q_OBJECT

  public:
    static constexpr int kVersionLabel = 1020;
    static constexpr int kAgreementView = 1091;

    CAgreementDlg();

    // 0: accepted, the channel is open in configuration mode; -1: declined, closed, or the
    // channel could not be opened (also before any handler has run).
    int m_nResult = -1;

    CReadOnlyRichEdit* m_viewAgreement = nullptr;
    CSkinButton* m_btnDecline = nullptr;
    CSkinButton* m_btnAccept = nullptr;

    // The accept button, or Enter while it has the focus.
    void OnOK();
    // Decline, Esc and the close box.
    void OnCancel();

    // Refused while the accept button's attempt runs; a close request then waits for its end.
    void accept() override;
    void reject() override;

  protected:
    // The reading keys (CReadOnlyRichEdit::ScrollByKey) scroll the agreement while the focus
    // stays on the buttons or the page; Left and Right still move between the buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void OnInitDialog();
    void OpenChannel();
};
