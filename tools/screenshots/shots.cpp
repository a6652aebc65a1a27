/*
 * Builds the windows to be rendered, each by a factory that runs only when its entry's `make` is
 * called. The caller needs a running QApplication by then and owns the widget it gets. Two globals
 * shape the windows: the message boxes set `g_errorCaption` and put it back, while the apply page
 * sets `g_connMode` and leaves it set for the shots made after it.
 */
#include "tools/screenshots/shots.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>

#include "base/settings.h"
#include "base/string_table.h"
#include "controls/button_schemes.h"
#include "controls/read_only_rich_edit.h"
#include "controls/skin_button.h"
#include "pages/agreement_dlg.h"
#include "pages/apply_dlg.h"
#include "pages/ip_address_ctrl.h"
#include "pages/mask_ip_ctrl.h"
#include "pages/message_dlg.h"
#include "pages/mode_dlg.h"
#include "pages/pppoe_dlg.h"
#include "pages/static_ip_dlg.h"

namespace {

// The caption kind reaches the dialog through the global, not an argument, so it is set just
// around the construction. The old value is back before the box is shown.
std::unique_ptr<QWidget> MessageBox(int textId, bool errorCaption) {
    const int saved = g_errorCaption;
    g_errorCaption = errorCaption ? 1 : 0;
    auto box = std::make_unique<CMessageDlg>(LoadResString(textId), LoadResString(string_id::kOk));
    g_errorCaption = saved;
    return box;
}

// Both button schemes in each state, and the agreement view.
std::unique_ptr<QWidget> Controls() {
    auto sheet = std::make_unique<QDialog>();
    sheet->setWindowTitle(QStringLiteral("Controls"));
    sheet->setFixedSize(460, 330);
    const char* states[] = {"normal", "hot", "pressed", "disabled"};
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The sheet is the parent and deletes the buttons and the view with itself.
            auto* b = new CSkinButton(sheet.get());
            // A step of 110 leaves 10 pixels between buttons 100 wide: column 3 spans 340 to 440
            // of the sheet's 460.
            b->setGeometry(10 + 110 * col, 10 + 40 * row, 100, 30);
            b->setText(LoadResString(row == 0 ? string_id::kOk : string_id::kAccept));
            b->setToolTip(QString::fromLatin1(states[col]));
            (row == 1 ? ApplyBlueScheme : ApplyGreyScheme)(b);
            if (col == 1) {
                // No real pointer hovers over an offscreen window, so an enter event is made up,
                // at a point inside the button. sendEvent delivers it before returning, so it can
                // live on the stack.
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QApplication::sendEvent(b, &enter);
            } else if (col == 2) {
                // Draws the button pressed without a click being emitted.
                b->setDown(true);
            } else if (col == 3) {
                b->setEnabled(false);
            }
        }
    }
    auto* view = new CReadOnlyRichEdit(sheet.get());
    view->setGeometry(10, 100, 440, 220);
    view->SetBackgroundColor(0x00FFFFFF);
    view->setPlainText(LoadAgreementText());
    return sheet;
}

// The wizard pages as the user meets them, the input pages with something typed.
std::unique_ptr<QWidget> PppoePage() {
    auto page = std::make_unique<CPppoeDlg>();
    page->m_editUser->setText(QStringLiteral("user@isp"));
    page->m_editPassword->setText(QStringLiteral("secret"));
    return page;
}

std::unique_ptr<QWidget> StaticIpPage() {
    auto page = std::make_unique<CStaticIpDlg>();
    page->m_ipAddress->SetAddress(0xC0A8010A);  // 192.168.1.10
    page->m_ipMask->SetAddress(0xFFFFFF00);
    page->m_ipGateway->SetAddress(0xC0A80101);
    return page;
}

std::unique_ptr<QWidget> ApplyPage() {
    // Set before the page is constructed, so the constructor already finds this mode.
    g_connMode = "pppoe";
    return std::make_unique<CApplyDlg>();
}

}  // namespace

// The file names must differ, as a repeated one would overwrite the earlier image.
std::vector<Shot> AllShots() {
    return {
        {"message-box-error.png", [] { return MessageBox(string_id::kNoPppoeUser, true); }},
        {"message-box-longest.png", [] { return MessageBox(string_id::kHostPartZero, true); }},
        {"message-box-done.png", [] { return MessageBox(string_id::kConfigured, false); }},
        {"controls.png", [] { return Controls(); }},
        {"page-agreement.png", [] { return std::make_unique<CAgreementDlg>(); }},
        {"page-mode.png", [] { return std::make_unique<CModeDlg>(); }},
        {"page-pppoe.png", [] { return PppoePage(); }},
        {"page-static-ip.png", [] { return StaticIpPage(); }},
        {"page-apply.png", [] { return ApplyPage(); }},
        {"message-box-channel-error.png",
         [] { return MessageBox(string_id::kChannelFailed, true); }},
        {"message-box-no-iad.png", [] { return MessageBox(string_id::kNoIad, true); }},
    };
}
