#include "pages/pppoe_dlg.h"

#include <QLineEdit>

#include "base/codepage.h"
#include "base/secret_memory.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "controls/skin_button.h"
#include "input/pppoe_rules.h"
#include "pages/show_message.h"

namespace {

// The code page bytes of what was typed. A character the code page lacks becomes '?': such
// a text is refused anyway, and the setting still shows what the attempt held.
std::string StoredBytes(const QString& typed) {
    std::string utf8 = typed.toStdString();
    std::optional<std::string> whole = Utf8ToGbk(utf8);
    WipeSecret(utf8);
    if (whole)
        return std::move(*whole);
    std::string bytes;
    for (char32_t c : typed.toUcs4()) {
        auto one = Utf8ToGbk(QString::fromUcs4(&c, 1).toStdString());
        bytes += one ? *one : std::string("?");
    }
    return bytes;
}

}  // namespace

CPppoeDlg::CPppoeDlg() : CWizardPage(template_id::kPppoePage) {
    m_btnConfirm = Control<CSkinButton>(kConfirmButton);
    m_editUser = Control<QLineEdit>(kUserEdit);
    m_editPassword = Control<QLineEdit>(kPasswordEdit);
    connect(m_btnConfirm, &QAbstractButton::clicked, this, &CPppoeDlg::OnConfirm);
    OnInitDialog();
}

void CPppoeDlg::OnInitDialog() {
    SetControlText(kConfirmButton, string_id::kOk);
    SetControlText(kUserLabel, string_id::kPppoeUserLabel);
    SetControlText(kPasswordLabel, string_id::kPppoePasswordLabel);

    SetBlueScheme(m_btnConfirm);

    SetPageColor(kPageBlue);
    SetTextColor(kUserLabel, kPageWhite);
    SetTextColor(kPasswordLabel, kPageWhite);
    KeepSystemColors(m_editUser);
    KeepSystemColors(m_editPassword);
    NameAfterLabel(m_editUser, kUserLabel);
    NameAfterLabel(m_editPassword, kPasswordLabel);

    FocusFirstTabStop();
}

void CPppoeDlg::OnConfirm() {
    const QString user = m_editUser->text();
    QString password = m_editPassword->text();
    // Stored before any test, so a refused attempt leaves its texts behind; the earlier
    // attempt's password is wiped, not just let go.
    g_pppoeUser = StoredBytes(user);
    WipeSecret(g_pppoePassword);
    g_pppoePassword = StoredBytes(password);

    std::string typedPassword = password.toStdString();
    const auto verdict = CheckPppoeInput(user.toStdString(), typedPassword);
    WipeSecret(typedPassword);
    WipeSecret(password);
    if (verdict) {
        ShowStringMessage(verdict->message);
        const bool user = verdict->field == InputVerdict::Field::PppoeUser;
        if (QWidget* control = Control(user ? kUserEdit : kPasswordEdit))
            control->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_nResult = 0;
    QDialog::accept();
}
