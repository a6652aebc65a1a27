// The PPPoE page: user name and password for the IAD's WAN dial-up. Every press of the
// confirm button stores both texts as typed, then checks them.
#pragma once

#include "pages/wizard_page.h"

class CSkinButton;
class QLineEdit;

class CPppoeDlg : public CWizardPage {
    Q_OBJECT

  public:
    static constexpr int kUserEdit = 1070;
    static constexpr int kPasswordEdit = 1071;
    static constexpr int kConfirmButton = 1072;
    static constexpr int kUserLabel = 1084;
    static constexpr int kPasswordLabel = 1085;

    CPppoeDlg();

    // 0 once the input has been accepted; 1 when the page closed without acceptance.
    int m_nResult = 1;

    CSkinButton* m_btnConfirm = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPassword = nullptr;

    void OnConfirm();

  private:
    void OnInitDialog();
};
