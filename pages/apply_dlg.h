// The wizard's last page: it announces the mode about to be set, and its one button runs the
// configuration sequence and reports how it went.
#pragma once

#include <cstdint>
#include <string>

#include "pages/wizard_page.h"

class CSkinButton;
class QLabel;

// The mode line's text for `mode`: "pppoe" and "dhcp" have their own, anything else is the
// static address one.
int ApplyStatusStringId(const std::string& mode);

class CApplyDlg : public CWizardPage {
    Q_OBJECT

  public:
    static constexpr int kStatusControl = 1082;
    static constexpr int kOuterHeight = 120;

    CApplyDlg();

    int32_t m_nResult = 1;  // 0 only when the configuration went through
    CSkinButton* m_btnOk = nullptr;
    QLabel* m_statusText = nullptr;

    // The button, or Enter; refused while the configuration runs, as is closing the page
    // (a close request waits for the end).
    void accept() override;
    void reject() override;

  private:
    void OnInitDialog();
    void OnOK();
    void Configure();
};
