/*
 * Fills a blank mask on focus entry; without a linked address control or a class mask it stays
 * blank.
 */
#include "pages/mask_ip_ctrl.h"

CMaskIpCtrl::CMaskIpCtrl(QWidget* parent) : CIPAddressCtrl(parent) {
    connect(this, &CIPAddressCtrl::focusEntered, this, &CMaskIpCtrl::OnFieldSetFocus);
}

void CMaskIpCtrl::OnFieldSetFocus() {
    if (!IsBlank() || !m_pAddressCtrl)
        return;
    if (auto mask = ClassDefaultMask(m_pAddressCtrl->GetFieldValue(0)))
        SetAddress(*mask);
}
