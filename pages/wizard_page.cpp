/*
 * Builds a modal page from its template and decides what Enter, a close request and a running
 * channel action may do. The constructor creates the controls, which the helpers then find by
 * template id. RunChannelAction and ShouldRefuse share two flags: one says that an action runs,
 * the other remembers a close request that came meanwhile.
 */
#include "pages/wizard_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "base/string_table.h"
#include "controls/button_schemes.h"
#include "controls/skin_button.h"
#include "pages/windows_kept_alive.h"
#include "res/res_icon.h"

namespace {

// Drops the ends a label's text carries for the eye: the full-width colon.
QString NameFromLabel(const QString& text) {
    // Trimmed twice, as a space may stand before the colon: "Name : " becomes "Name :", then "Name
    // ", then "Name".
    QString name = text.trimmed();
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

// Enter alone, or the keypad's Enter.
bool IsEnterKey(const QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Qt marks the keypad's Enter with KeypadModifier, so testing for no modifier alone would miss
    // it.
    return event->modifiers() == Qt::NoModifier ||
           (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
}

}  // namespace

CWizardPage::CWizardPage(int templateId, const ControlFactory& factory)
    : QDialog(nullptr), m_templateId(templateId) {
    BuildDialogFromTemplate(this, templateId, factory);
    setWindowIcon(LoadResIcon(kWindowIconId));
}

int CWizardPage::DoModal() {
    return exec();
}

void CWizardPage::RunChannelAction(const std::function<void()>& action) {
    if (m_actionRunning)
        return;
    m_actionRunning = true;
    m_closeHeld = false;
    {
        // Scoped so that the previous keep-alive is back before the running flag drops and the
        // page may close.
        const WindowsKeptAlive alive;
        action();
    }
    m_actionRunning = false;
    // By now m_actionRunning is false, so the reject() that close() leads to is no longer refused.
    if (std::exchange(m_closeHeld, false) && isVisible())
        close();
}

// A refused accept() is forgotten, while several refused close requests collapse into one flag and
// so one close.
bool CWizardPage::ShouldRefuse(bool isCloseRequest) {
    if (!m_actionRunning)
        return false;
    if (isCloseRequest)
        m_closeHeld = true;
    return true;
}

// A missing control, or one that is neither label nor button, is left as it is.
void CWizardPage::SetControlText(int controlId, int stringId) {
    QWidget* control = Control(controlId);
    const QString text = LoadResString(stringId);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
}

void CWizardPage::SetPageColor(COLORREF color) {
    QPalette pal = palette();
    SetRoleColor(pal, QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
}

void CWizardPage::SetTextColor(int controlId, COLORREF color) {
    QWidget* control = Control(controlId);
    if (!control)
        return;
    QPalette pal = control->palette();
    SetRoleColor(pal, QPalette::WindowText, color);
    control->setPalette(pal);
    // Transparent: the page's colour shows behind the text.
    control->setAutoFillBackground(false);
}

void CWizardPage::KeepSystemColors(QWidget* control) {
    QPalette pal = QApplication::palette(control);
    // Marks every colour role as set explicitly. Qt fills unmarked roles from the parent, so
    // without this the page's colours would spread into the control.
    pal.setResolveMask(~QPalette::ResolveMask(0));
    control->setPalette(pal);
}

void CWizardPage::SetBlueScheme(CSkinButton* button) {
    ApplyBlueScheme(button);
}

// The name is copied from the label's present text, so set that text first; later changes do not
// reach the name.
void CWizardPage::NameAfterLabel(QWidget* control, int labelId) {
    auto* label = Control<QLabel>(labelId);
    if (!control || !label)
        return;
    label->setBuddy(control);
    control->setAccessibleName(NameFromLabel(label->text()));
}

// Goes by the template's style bits: page 166 skips its two static texts and focuses edit 1070,
// while page 167 starts on its OK button, which is listed first.
void CWizardPage::FocusFirstTabStop() {
    const DialogTemplate* t = FindDialogTemplate(m_templateId);
    if (!t)
        return;
    for (const ControlTemplate& c : t->controls) {
        if (c.style & tpl::WS_TABSTOP) {
            if (QWidget* control = Control(c.id))
                control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Read from the template because Qt moves a dialog's current default to whichever auto-default
// button has the focus.
QPushButton* CWizardPage::TemplateDefaultButton() const {
    const DialogTemplate* t = FindDialogTemplate(m_templateId);
    if (!t)
        return nullptr;
    for (const ControlTemplate& c : t->controls) {
        if (c.kind == ControlKind::PushButton &&
            (c.style & tpl::BS_TYPEMASK) == tpl::BS_DEFPUSHBUTTON)
            return Control<QPushButton>(c.id);
    }
    return nullptr;
}

void CWizardPage::keyPressEvent(QKeyEvent* event) {
    if (!IsEnterKey(event)) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (focused && focused->isEnabled() && focused->isVisible()) {
        focused->click();
        return;
    }
    if (QPushButton* button = TemplateDefaultButton()) {
        if (button->isEnabled() && button->isVisible())
            button->click();
        return;
    }
    // Page 129 has no default button but an IDOK, so Enter accepts there; page 165 has neither, so
    // nothing happens.
    if (Control(IDOK))
        accept();
}

bool CWizardPage::event(QEvent* event) {
    if (event->type() == QEvent::WindowUnblocked) {
        // The zero timer waits for a turn of the event loop; with the page as context object, the
        // call is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this] {
            for (CSkinButton* button : findChildren<CSkinButton*>())
                button->EndInterruptedPress();
        });
    }
    return QDialog::event(event);
}
