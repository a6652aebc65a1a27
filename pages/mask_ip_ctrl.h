// The subnet mask control: an address control that proposes the class default mask of the
// address control beside it when it is entered while blank.
#pragma once

#include "pages/ip_address_ctrl.h"

class CMaskIpCtrl : public CIPAddressCtrl {
    Q_OBJECT

  public:
    explicit CMaskIpCtrl(QWidget* parent = nullptr);

    // The address control whose first field decides the proposal; not owned.
    CIPAddressCtrl* m_pAddressCtrl = nullptr;

    // When the mask is blank: the class default mask of the address's first field (0 when
    // blank), if that class has one. A mask that holds anything is left alone.
    void OnFieldSetFocus();
};
