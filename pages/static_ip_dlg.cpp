#include "pages/static_ip_dlg.h"

#include <QEvent>

#include "base/settings.h"
#include "base/string_table.h"
#include "controls/skin_button.h"
#include "input/static_rules.h"
#include "pages/ip_address_ctrl.h"
#include "pages/mask_ip_ctrl.h"
#include "pages/show_message.h"

namespace {

QWidget* MakeAddressControl(const ControlTemplate& c, QWidget* parent) {
    if (c.kind != ControlKind::IpAddress)
        return nullptr;
    if (c.id == CStaticIpDlg::kMaskCtrl)
        return new CMaskIpCtrl(parent);
    return new CIPAddressCtrl(parent);
}

// Applies a first-field rule to `control`: the corrected first field with the other three
// as they are (blank ones as 0), then the rule's message. True when it corrected.
template <class Rule>
bool FixFirstField(CIPAddressCtrl* control, Rule rule) {
    auto fix = rule(control->GetFieldValue(0));
    if (!fix)
        return false;
    control->SetAddress(Ipv4Value(fix->field, control->GetFieldValue(1), control->GetFieldValue(2),
                                  control->GetFieldValue(3)));
    ShowStringMessage(fix->message);
    return true;
}

}  // namespace

CStaticIpDlg::CStaticIpDlg() : CWizardPage(template_id::kStaticIpPage, MakeAddressControl) {
    m_btnOk = Control<CSkinButton>(IDOK);
    m_ipGateway = Control<CIPAddressCtrl>(kGatewayCtrl);
    m_ipMask = Control<CMaskIpCtrl>(kMaskCtrl);
    m_ipAddress = Control<CIPAddressCtrl>(kAddressCtrl);
    connect(m_ipAddress, &CIPAddressCtrl::fieldChanged, this, &CStaticIpDlg::OnAddressFieldChanged);
    connect(m_ipMask, &CIPAddressCtrl::fieldChanged, this, &CStaticIpDlg::OnMaskFieldChanged);
    connect(m_ipGateway, &CIPAddressCtrl::fieldChanged, this, &CStaticIpDlg::OnGatewayFieldChanged);
    connect(m_ipAddress, &CIPAddressCtrl::prefixPasted, this, &CStaticIpDlg::OnAddressPrefixPasted);
    OnInitDialog();
}

void CStaticIpDlg::OnInitDialog() {
    m_ipMask->m_pAddressCtrl = m_ipAddress;

    SetControlText(IDOK, string_id::kOk);
    SetControlText(kAddressLabel, string_id::kAddressLabel);
    SetControlText(kMaskLabel, string_id::kMaskLabel);
    SetControlText(kGatewayLabel, string_id::kGatewayLabel);

    SetBlueScheme(m_btnOk);

    SetPageColor(kPageBlue);
    for (int label : {kAddressLabel, kMaskLabel, kGatewayLabel})
        SetTextColor(label, kPageWhite);
    // The fields are edits: the page leaves them their ordinary colours, so what is typed
    // stays readable.
    for (CIPAddressCtrl* control :
         {m_ipAddress, static_cast<CIPAddressCtrl*>(m_ipMask), m_ipGateway})
        KeepSystemColors(control);
    NameAfterLabel(m_ipAddress, kAddressLabel);
    NameAfterLabel(m_ipMask, kMaskLabel);
    NameAfterLabel(m_ipGateway, kGatewayLabel);
    for (CIPAddressCtrl* control :
         {m_ipAddress, static_cast<CIPAddressCtrl*>(m_ipMask), m_ipGateway})
        control->SetAccessibleNames(control->accessibleName());

    FocusFirstTabStop();
}

bool CStaticIpDlg::event(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return CWizardPage::event(event);
    // A confirm by key runs inside the key's event: remember how many corrections had been
    // shown when it began.
    const std::optional<int> outer = m_nCorrectionsAtConfirm;
    m_nCorrectionsAtConfirm = m_nCorrections;
    const bool handled = CWizardPage::event(event);
    m_nCorrectionsAtConfirm = outer;
    return handled;
}

void CStaticIpDlg::OnOK() {
    // The confirm moved the focus to the OK button, and leaving the field showed a correction:
    // the corrected value has not been seen yet, so the page stays open with it on show, as
    // after a click on OK that the box interrupted.
    if (m_nCorrectionsAtConfirm && *m_nCorrectionsAtConfirm != m_nCorrections)
        return;
    const Ipv4Input address = m_ipAddress->Input();
    const Ipv4Input mask = m_ipMask->Input();
    const Ipv4Input gateway = m_ipGateway->Input();
    if (auto verdict = CheckStaticInput(address, mask, gateway)) {
        ShowStringMessage(verdict->message);
        FieldControl(verdict->field)->SetFieldFocus(0);
        return;
    }
    g_staticIp = FormatIpv4(address.value);
    g_staticMask = FormatIpv4(mask.value);
    g_staticGateway = FormatIpv4(gateway.value);
    m_nResult = 0;
    QDialog::accept();
}

CIPAddressCtrl* CStaticIpDlg::FieldControl(InputVerdict::Field field) const {
    switch (field) {
        case InputVerdict::Field::Address:
            return m_ipAddress;
        case InputVerdict::Field::Mask:
            return m_ipMask;
        default:
            break;
    }
    return m_ipGateway;  // the last of the page's fields
}

void CStaticIpDlg::OnAddressFieldChanged() {
    if (FixFirstField(m_ipAddress, FixAddressFirstField))
        ++m_nCorrections;
}

void CStaticIpDlg::OnMaskFieldChanged() {
    if (FixFirstField(m_ipMask, FixNonZeroFirstField))
        ++m_nCorrections;
}

void CStaticIpDlg::OnGatewayFieldChanged() {
    if (FixFirstField(m_ipGateway, FixNonZeroFirstField))
        ++m_nCorrections;
}

void CStaticIpDlg::OnAddressPrefixPasted(int prefix) {
    if (!m_ipMask->IsBlank())
        return;
    if (auto mask = PrefixMask(prefix))
        m_ipMask->SetAddress(*mask);
}
