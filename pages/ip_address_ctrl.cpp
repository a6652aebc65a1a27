#include "pages/ip_address_ctrl.h"

#include "controls/beep.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>

namespace {

constexpr int kMaxField = 255;
constexpr int kFieldDigits = 3;

// A focus change that comes with the window's own activation is no move of the user's.
bool IsWindowFocusChange(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setForegroundRole(QPalette::Text);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("field%1").arg(i));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(kFieldDigits);
        field->setValidator(validator);
        field->setMinimumWidth(0);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        // Only the first field is reached with Tab; the others by the keys inside the control
        // or a click, so that Tab leaves the control from any field.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
        layout->addWidget(field, 1);
        m_fields[static_cast<size_t>(i)] = field;
    }
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_fields[0]);
}

bool CIPAddressCtrl::IsBlank() const {
    for (int i = 0; i < kFieldCount; ++i) {
        if (!IsFieldBlank(i))
            return false;
    }
    return true;
}

uint32_t CIPAddressCtrl::GetAddress() const {
    return Ipv4Value(GetFieldValue(0), GetFieldValue(1), GetFieldValue(2), GetFieldValue(3));
}

bool CIPAddressCtrl::IsFieldBlank(int index) const {
    return Field(index)->text().isEmpty();
}

int CIPAddressCtrl::GetFieldValue(int index) const {
    return std::min(Field(index)->text().toInt(), kMaxField);
}

void CIPAddressCtrl::SetAddress(uint32_t value) {
    for (int i = 0; i < kFieldCount; ++i)
        Field(i)->setText(QString::number(Ipv4Field(value, i)));
    // Typing goes on replacing the number in the field being edited.
    for (QLineEdit* field : m_fields) {
        if (field->hasFocus())
            field->selectAll();
    }
}

void CIPAddressCtrl::ClearAddress() {
    for (QLineEdit* field : m_fields)
        field->clear();
}

void CIPAddressCtrl::SetFieldFocus(int index) {
    GoToField(index, false);
}

void CIPAddressCtrl::SetAccessibleNames(const QString& name) {
    setAccessibleName(name);
    for (int i = 0; i < kFieldCount; ++i)
        Field(i)->setAccessibleName(QStringLiteral("%1 %2/%3").arg(name).arg(i + 1).arg(4));
}

void CIPAddressCtrl::PasteText(const QString& text) {
    // Refused whole rather than typed key by key: the rest of "192.168.1.10/24" would run on
    // into the last field.
    const std::optional<PastedAddress> pasted = ParsePastedAddress(text.toStdString());
    if (!pasted) {
        Beep();
        return;
    }
    FillFields(pasted->fields);
    if (pasted->prefix)
        emit prefixPasted(*pasted->prefix);
}

void CIPAddressCtrl::FillFields(const std::array<int, kFieldCount>& fields) {
    {
        // The field being left is overwritten next: what it held was never settled.
        const QScopedValueRollback filling(m_bFilling, true);
        GoToField(kFieldCount - 1, true);
    }
    for (int i = 0; i < kFieldCount; ++i)
        Field(i)->setText(QString::number(std::min(fields[static_cast<size_t>(i)], kMaxField)));
    Field(kFieldCount - 1)->end(false);
    for (int i = 0; i < kFieldCount; ++i)
        emit fieldChanged(i, GetFieldValue(i));
}

QLineEdit* CIPAddressCtrl::FocusedField() const {
    QWidget* focus = window()->focusWidget();
    const int index = IndexOf(focus);
    return index < 0 ? nullptr : Field(index);
}

int CIPAddressCtrl::IndexOf(const QObject* field) const {
    for (int i = 0; i < kFieldCount; ++i) {
        if (m_fields[static_cast<size_t>(i)] == field)
            return i;
    }
    return -1;
}

bool CIPAddressCtrl::OwnsWidget(const QWidget* widget) const {
    return widget && (widget == this || isAncestorOf(widget));
}

void CIPAddressCtrl::GoToField(int index, bool cursorAtEnd) {
    QLineEdit* field = Field(index);
    field->setFocus(Qt::OtherFocusReason);
    if (cursorAtEnd) {
        field->deselect();
        field->end(false);
    } else {
        field->selectAll();
    }
}

void CIPAddressCtrl::Normalise(int index) {
    QLineEdit* field = Field(index);
    if (field->text().isEmpty())
        return;
    const QString number = QString::number(GetFieldValue(index));
    if (field->text() != number)
        field->setText(number);
}

void CIPAddressCtrl::OnFieldEdited(int index) {
    QLineEdit* field = Field(index);
    if (field->text().size() < kFieldDigits || field->cursorPosition() < kFieldDigits)
        return;
    if (index + 1 < kFieldCount) {
        GoToField(index + 1, false);  // the field is left: its value is settled there
    } else {
        Normalise(index);
        emit fieldChanged(index, GetFieldValue(index));
    }
}

void CIPAddressCtrl::OnFieldLeft(int index) {
    if (IsFieldBlank(index) || m_bFilling)
        return;
    Normalise(index);
    emit fieldChanged(index, GetFieldValue(index));
}

bool CIPAddressCtrl::focusNextPrevChild(bool next) {
    // The dialog looks for the previous tab stop before the focused field. From fields 1 to 3
    // that is the first field of this very control; while the search runs the first field is
    // no tab stop, so it lands before the control, as it does from the first field.
    QLineEdit* first = Field(0);
    if (next || first->hasFocus())
        return QFrame::focusNextPrevChild(next);
    const Qt::FocusPolicy policy = first->focusPolicy();
    first->setFocusPolicy(Qt::ClickFocus);
    struct Restore {
        QPointer<QLineEdit> field;
        Qt::FocusPolicy policy;
        ~Restore() {
            if (field)
                field->setFocusPolicy(policy);
        }
    } restore{first, policy};
    return QFrame::focusNextPrevChild(next);
}

bool CIPAddressCtrl::OnFieldKey(int index, QKeyEvent* key) {
    QLineEdit* field = Field(index);
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    switch (key->key()) {
        case Qt::Key_Period:
        case Qt::Key_Space:
            if (!field->text().isEmpty() && !field->hasSelectedText() && index + 1 < kFieldCount)
                GoToField(index + 1, false);
            return true;  // never typed into a field
        case Qt::Key_Right:
            if (atEnd && index + 1 < kFieldCount && key->modifiers() == Qt::NoModifier) {
                GoToField(index + 1, false);
                Field(index + 1)->setCursorPosition(0);
                return true;
            }
            return false;
        case Qt::Key_Left:
        case Qt::Key_Backspace:
            if (atStart && index > 0 && key->modifiers() == Qt::NoModifier) {
                GoToField(index - 1, true);
                return true;
            }
            return false;
        default:
            return false;
    }
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index < 0)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Paste)) {
                PasteText(QGuiApplication::clipboard()->text());
                return true;
            }
            if (OnFieldKey(index, key))
                return true;
            break;
        }
        case QEvent::MouseButtonRelease: {
            // X11's middle-button paste of the selection.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::MiddleButton &&
                QGuiApplication::clipboard()->supportsSelection()) {
                PasteText(QGuiApplication::clipboard()->text(QClipboard::Selection));
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            // The field has put its cursor where the text is dropped.
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasText()) {
                drop->acceptProposedAction();
                // A drop may come from another window: the typing goes where it lands.
                Field(index)->setFocus(Qt::MouseFocusReason);
                PasteText(drop->mimeData()->text());
                return true;
            }
            break;
        }
        case QEvent::FocusIn: {
            // The window's activation brings no entry when the focus was inside before the
            // window lost it; it does when the focus moved here while another window (a
            // message box opened by the very move) was active.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (IsWindowFocusChange(reason) && m_focusInside)
                break;
            const bool fromOutside = !m_focusInside;
            m_focusInside = true;
            if (fromOutside)
                emit focusEntered();
            break;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (IsWindowFocusChange(reason))
                break;
            // The widget that takes the focus is already known here.
            m_focusInside = OwnsWidget(QApplication::focusWidget());
            OnFieldLeft(index);
            break;
        }
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}
