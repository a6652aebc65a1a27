// The static address page: the IAD's WAN address, subnet mask and default gateway in three
// address controls. An impossible first field is corrected when a field is left, an empty
// mask is given the address's class mask when it is entered, and the three values are tested
// together on OK. Only accepted values are stored. An address pasted with its network prefix
// fills a blank mask too.
#pragma once

#include <optional>

#include "input/input_verdict.h"
#include "pages/wizard_page.h"

class CIPAddressCtrl;
class CMaskIpCtrl;
class CSkinButton;

class CStaticIpDlg : public CWizardPage {
    Q_OBJECT

  public:
    static constexpr int kAddressCtrl = 1073;
    static constexpr int kMaskCtrl = 1074;
    static constexpr int kGatewayCtrl = 1075;
    static constexpr int kAddressLabel = 1086;
    static constexpr int kMaskLabel = 1087;
    static constexpr int kGatewayLabel = 1088;

    CStaticIpDlg();

    // 0 once the input has been accepted; 1 when the page closed without acceptance.
    int m_nResult = 1;

    CSkinButton* m_btnOk = nullptr;
    CIPAddressCtrl* m_ipGateway = nullptr;
    CMaskIpCtrl* m_ipMask = nullptr;
    CIPAddressCtrl* m_ipAddress = nullptr;

    // The OK button and Enter. A key confirm that showed a correction box on its way (the
    // focus left a field for the button) accepts nothing: the page stays with the value shown.
    void OnOK();
    void accept() override { OnOK(); }

    void OnAddressFieldChanged();
    void OnMaskFieldChanged();
    void OnGatewayFieldChanged();
    // An address pasted with its network prefix gives a blank mask the prefix's mask (prefixes
    // 1 to 31); a mask that holds anything is left alone.
    void OnAddressPrefixPasted(int prefix);

  protected:
    bool event(QEvent* event) override;

  private:
    void OnInitDialog();
    // The control of a field the rules name.
    CIPAddressCtrl* FieldControl(InputVerdict::Field field) const;

    // Correction boxes shown so far, and their count when the key being handled arrived.
    int m_nCorrections = 0;
    std::optional<int> m_nCorrectionsAtConfirm;
};
