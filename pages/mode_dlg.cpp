/*
 * Fetches the template's three buttons, wires their clicks and then dresses the page. Each click
 * slot passes its own keyword to Choose, which stores it in the global setting and closes the
 * dialog as accepted.
 */
#include "pages/mode_dlg.h"

#include "base/iad_constants.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "controls/skin_button.h"

CModeDlg::CModeDlg() : CWizardPage(template_id::kModePage) {
    m_btnDhcp = Control<CSkinButton>(kDhcpButton);
    m_btnStatic = Control<CSkinButton>(kStaticButton);
    m_btnPppoe = Control<CSkinButton>(kPppoeButton);
    connect(m_btnPppoe, &QAbstractButton::clicked, this, &CModeDlg::OnPppoe);
    connect(m_btnDhcp, &QAbstractButton::clicked, this, &CModeDlg::OnDhcp);
    connect(m_btnStatic, &QAbstractButton::clicked, this, &CModeDlg::OnStaticIp);
    // Comes after the lookups because it colours the buttons through the pointers they filled.
    OnInitDialog();
}

void CModeDlg::OnInitDialog() {
    SetControlText(kPppoeButton, string_id::kPppoeMode);
    SetControlText(kDhcpButton, string_id::kDhcpMode);
    SetControlText(kStaticButton, string_id::kStaticMode);
    SetControlText(kPromptLabel, string_id::kChooseMode);

    SetBlueScheme(m_btnPppoe);
    SetBlueScheme(m_btnDhcp);
    SetBlueScheme(m_btnStatic);

    SetPageColor(kPageBlue);
    SetTextColor(kPromptLabel, kPageWhite);

    FocusFirstTabStop();
}

void CModeDlg::Choose(const char* mode) {
    g_connMode = mode;
    // Set before accept(), so a slot run by the dialog's closing signals already reads 0.
    m_nResult = 0;
    QDialog::accept();
}

void CModeDlg::OnPppoe() {
    Choose(conn_mode::kPppoe);
}

void CModeDlg::OnDhcp() {
    Choose(conn_mode::kDhcp);
}

void CModeDlg::OnStaticIp() {
    Choose(conn_mode::kStatic);
}
