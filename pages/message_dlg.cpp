#include "pages/message_dlg.h"
#include "pages/line_and_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include "base/codepage.h"
#include "base/settings.h"
#include "controls/button_schemes.h"
#include "controls/skin_button.h"
#include "res/dialog_builder.h"
#include "res/res_icon.h"

QString MessageCaption() {
    return g_errorCaption ? QStringLiteral("ERROR") : QStringLiteral("Toramo");
}

namespace {

// Screen readers treat an alert as something to speak at once, text and all, as they do with
// Qt's own message boxes; a plain dialog would only have its caption announced.
QAccessibleInterface* AlertFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(CMessageDlg::staticMetaObject.className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
}

}  // namespace

int MessageBoxOuterWidth(int textBytes) {
    return textBytes < 38 ? 19 * textBytes / 2 : 8 * textBytes + 20;
}

int MessageBoxButtonX(int outerWidth) {
    return (outerWidth - 70) / 2;
}

int MessageTextBytes(const QString& text) {
    return GbkByteLength(text.toStdString());
}

CMessageDlg::CMessageDlg(QString text, QString button, QWidget* parent)
    : QDialog(parent), m_strText(std::move(text)), m_strButton(std::move(button)) {
    static const bool alertRole = (QAccessible::installFactory(AlertFactory), true);
    (void)alertRole;
    BuildDialogFromTemplate(this, template_id::kMessageBox);
    m_btnOk = FindControl<CSkinButton>(this, IDOK);
    m_textLabel = FindControl<QLabel>(this, kTextControl);
    OnInitDialog();
}

void CMessageDlg::OnInitDialog() {
    setWindowIcon(LoadResIcon(kWindowIconId));
    m_textLabel->setText(m_strText);
    setAccessibleDescription(m_strText);
    m_btnOk->setText(m_strButton);
    setWindowTitle(MessageCaption());

    ApplyGreyScheme(m_btnOk);

    // Grey face, black text straight on it.
    QPalette pal = palette();
    SetRoleColor(pal, QPalette::Window, kSchemeGrey);
    SetRoleColor(pal, QPalette::WindowText, kSchemeBlack);
    setPalette(pal);
    setAutoFillBackground(true);

    // Both placements go by the outer width, frame included, as the width rule does.
    const int w = MessageBoxOuterWidth(MessageTextBytes(m_strText));
    PlaceLineAndButton(this, QSize(w, kOuterHeight), m_textLabel, m_btnOk, MessageBoxButtonX(w),
                       70);

    m_btnOk->setFocus();
}

void CMessageDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
