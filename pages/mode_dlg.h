// The connection mode page: three blue buttons, one per WAN connection mode. A click writes
// the mode's keyword into g_connMode and completes the page.
#pragma once

#include "pages/wizard_page.h"

class CSkinButton;

class CModeDlg : public CWizardPage {
    Q_OBJECT

  public:
    static constexpr int kPppoeButton = 1068;
    static constexpr int kDhcpButton = 1069;
    static constexpr int kStaticButton = 3;
    static constexpr int kPromptLabel = 1090;

    CModeDlg();

    // 0 once a mode has been chosen; 1 when the page closed without a choice.
    int m_nResult = 1;

    CSkinButton* m_btnDhcp = nullptr;
    CSkinButton* m_btnStatic = nullptr;
    CSkinButton* m_btnPppoe = nullptr;

    void OnPppoe();
    void OnDhcp();
    void OnStaticIp();

  private:
    void OnInitDialog();
    void Choose(const char* mode);
};
