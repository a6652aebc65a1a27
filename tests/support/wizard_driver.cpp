/*
 * Turns a set of choices into clicks and key presses on the wizard's modal pages. A 10 ms timer
 * looks for the active modal widget, records a page it has not just handled and queues one answer
 * for it; the answer picks the controls by the page's class. Timer and answers both run from the
 * event loop, so the driver keeps working while a page's own modal loop spins.
 */
#include "wizard_driver.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "controls/skin_button.h"
#include "pages/agreement_dlg.h"
#include "pages/apply_dlg.h"
#include "pages/ip_address_ctrl.h"
#include "pages/mask_ip_ctrl.h"
#include "pages/mode_dlg.h"
#include "pages/pppoe_dlg.h"
#include "pages/static_ip_dlg.h"

namespace {

void Click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}
void Escape(QWidget* page) {
    QTest::keyClick(page, Qt::Key_Escape);
}

}  // namespace

WizardDriver::WizardDriver(WizardChoices choices) : m_choices(std::move(choices)) {
    connect(&m_timer, &QTimer::timeout, this, &WizardDriver::Poll);
    m_timer.start(10);
}

void WizardDriver::Poll() {
    QWidget* page = QApplication::activeModalWidget();
    // m_lastPage keeps a page that stays open over several ticks from being recorded and answered
    // again. As a QPointer it turns null when that page is deleted.
    if (!page || page == m_lastPage || !page->isVisible())
        return;
    m_lastPage = page;
    m_pagesSeen.push_back(page->metaObject()->className());
    // Answer from the event loop, not from inside the timer, so the page's own modal waits
    // may start in between.
    QTimer::singleShot(0, page, [this, page] { Answer(page); });
}

void WizardDriver::Answer(QWidget* page) {
    if (auto* agreement = qobject_cast<CAgreementDlg*>(page)) {
        m_choices.acceptAgreement ? Click(agreement->m_btnAccept) : Escape(page);
    } else if (auto* mode = qobject_cast<CModeDlg*>(page)) {
        // Any text other than these three, not just the empty one, ends in Esc.
        if (m_choices.mode == "pppoe") {
            Click(mode->m_btnPppoe);
        } else if (m_choices.mode == "dhcp") {
            Click(mode->m_btnDhcp);
        } else if (m_choices.mode == "static") {
            Click(mode->m_btnStatic);
        } else {
            Escape(page);
        }
    } else if (auto* pppoe = qobject_cast<CPppoeDlg*>(page)) {
        if (!m_choices.confirmPppoe)
            return Escape(page);
        QTest::keyClicks(pppoe->m_editUser, m_choices.pppoeUser);
        QTest::keyClicks(pppoe->m_editPassword, m_choices.pppoePassword);
        Click(pppoe->m_btnConfirm);
    } else if (auto* fixed = qobject_cast<CStaticIpDlg*>(page)) {
        if (!m_choices.confirmStatic)
            return Escape(page);
        fixed->m_ipAddress->SetAddress(m_choices.staticIp);
        fixed->m_ipMask->SetAddress(m_choices.staticMask);
        fixed->m_ipGateway->SetAddress(m_choices.staticGateway);
        Click(fixed->m_btnOk);
    } else if (auto* apply = qobject_cast<CApplyDlg*>(page)) {
        m_choices.pressApply ? Click(apply->m_btnOk) : Escape(page);
    }
}
