/*
 * Turns a template into live widgets on an existing dialog. The font is set first, because the
 * base units that size the dialog and its controls are derived from it. Each control then comes
 * from the factory or from a default maker for its kind, and gets its name, id, rectangle,
 * visibility and place in the tab chain. The lookups at the end rely on the names and properties
 * written in that loop.
 */
#include "res/dialog_builder.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>

#include "controls/read_only_rich_edit.h"
#include "controls/skin_button.h"

namespace {

// On the dialog this property holds the template's id, on a control the control's own id.
constexpr const char* kIdProperty = "templateId";

// Building and lookup must both use this form, for example "ctl1068" for id 1068.
QString ObjectName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

Qt::WindowFlags DialogFlags(uint32_t style) {
    // CustomizeWindowHint switches off Qt's default title bar hints, so only those added below
    // appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (style & tpl::WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (style & tpl::WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // WS_MINIMIZEBOX has the same value as WS_GROUP, so this test only holds for a dialog's style,
    // not a control's.
    if (style & tpl::WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// A template push button's styles: BS_DEFPUSHBUTTON makes it the dialog's default button,
// WS_EX_STATICEDGE / WS_EX_CLIENTEDGE give it its edge.
CSkinButton::Edge ButtonEdge(uint32_t exStyle) {
    // The client edge wins when both bits are set.
    if (exStyle & tpl::WS_EX_CLIENTEDGE)
        return CSkinButton::Edge::Client;
    if (exStyle & tpl::WS_EX_STATICEDGE)
        return CSkinButton::Edge::Static;
    return CSkinButton::Edge::None;
}

QWidget* MakeButton(const ControlTemplate& c, QDialog* dialog) {
    auto* button = new CSkinButton(dialog);
    button->setText(QString::fromUtf8(c.text));
    // The type is a number in the low five bits, not a flag: BS_OWNERDRAW (0x0B) also has bit 0
    // set, so only a masked comparison finds type 1.
    button->setDefault((c.style & tpl::BS_TYPEMASK) == tpl::BS_DEFPUSHBUTTON);
    button->SetEdge(ButtonEdge(c.exStyle));
    // The lambdas call the virtual accept() and reject(), so a derived page's overrides run.
    // Buttons with other ids are left unconnected here.
    if (c.id == IDOK)
        QObject::connect(button, &QAbstractButton::clicked, dialog, [dialog] { dialog->accept(); });
    else if (c.id == IDCANCEL)
        QObject::connect(button, &QAbstractButton::clicked, dialog, [dialog] { dialog->reject(); });
    return button;
}

QWidget* MakeStatic(const ControlTemplate& c, QWidget* parent) {
    auto* label = new QLabel(parent);
    // With QLabel's default format, text that looks like markup would be shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(c.text));
    // SS_LEFT is 0 and cannot be tested for, so left is what remains without SS_CENTER.
    Qt::Alignment horizontal = (c.style & tpl::SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (c.style & tpl::SS_CENTERIMAGE) {
        label->setAlignment(horizontal | Qt::AlignVCenter);
    } else {
        label->setAlignment(horizontal | Qt::AlignTop);
        label->setWordWrap(true);
    }
    return label;
}

QWidget* MakeEdit(const ControlTemplate& c, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setText(QString::fromUtf8(c.text));
    edit->setFrame(c.style & tpl::WS_BORDER);
    if (c.style & tpl::ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QWidget* MakeRichEdit(const ControlTemplate& c, QWidget* parent) {
    auto* view = new CReadOnlyRichEdit(parent);
    view->setPlainText(QString::fromUtf8(c.text));
    view->setFrameShape((c.style & tpl::WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    view->setVerticalScrollBarPolicy((c.style & tpl::WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
    return view;
}

QWidget* MakeDefault(const ControlTemplate& c, QDialog* dialog) {
    switch (c.kind) {
        case ControlKind::PushButton:
            return MakeButton(c, dialog);
        case ControlKind::StaticText:
            return MakeStatic(c, dialog);
        case ControlKind::Edit:
            return MakeEdit(c, dialog);
        case ControlKind::RichEdit:
            return MakeRichEdit(c, dialog);
        // An address field without a factory widget gets a bare QWidget, which still carries the
        // id and the rectangle.
        case ControlKind::IpAddress:
            break;
    }
    return new QWidget(dialog);
}

// A template's window keeps its size: whoever asks for it maximised (the toolkit's own
// Wayland frame has a maximise button on every window; a compositor may have a key for it),
// it goes back to its normal state, which tells the compositor so.
class RefuseMaximise : public QObject {
  public:
    using QObject::QObject;

  protected:
    // The cast holds because the filter is installed on the dialog only. Resetting the state
    // raises another WindowStateChange, which finds the maximised bit cleared and so ends the
    // recursion. The other state bits are kept, and returning false lets the dialog see the event
    // too.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->windowState() & Qt::WindowMaximized)
                window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        }
        return false;
    }
};

// Without a tab stop, buttons and edits still take the focus by a click but Tab passes them by;
// other kinds keep the policy their class gave them.
void ApplyFocusPolicy(QWidget* widget, const ControlTemplate& c) {
    if (c.style & tpl::WS_TABSTOP)
        widget->setFocusPolicy(Qt::StrongFocus);
    else if (c.kind == ControlKind::PushButton || c.kind == ControlKind::Edit)
        widget->setFocusPolicy(Qt::ClickFocus);
}

}  // namespace

bool BuildDialogFromTemplate(QDialog* dialog, int templateId, const ControlFactory& factory) {
    const DialogTemplate* t = FindDialogTemplate(templateId);
    if (!t)
        return false;
    // Build before showing the dialog: changing the window flags of a visible widget hides it.
    dialog->setWindowFlags(DialogFlags(t->style));
    dialog->setWindowTitle(QString::fromUtf8(t->caption));
    dialog->setFont(TemplateFont(*t));
    const DialogBaseUnits base = BaseUnitsOf(dialog->font());
    dialog->setProperty(kIdProperty, templateId);
    // Only the size is used; the template's x and y do not place the window.
    dialog->setFixedSize(DluToPixels(QRect(t->x, t->y, t->cx, t->cy), base).size());
    dialog->installEventFilter(new RefuseMaximise(dialog));

    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& c : t->controls) {
        // A widget from the factory keeps the focus handling its maker gave it.
        QWidget* widget = factory ? factory(c, dialog) : nullptr;
        if (widget) {
            // FindControl searches direct children only, so a widget with another parent would not
            // be found. Reparenting also hides a widget, which the later setVisible() makes good.
            if (widget->parentWidget() != dialog)
                widget->setParent(dialog);
        } else {
            widget = MakeDefault(c, dialog);
            ApplyFocusPolicy(widget, c);
        }
        widget->setObjectName(ObjectName(c.id));
        widget->setProperty(kIdProperty, c.id);
        widget->setGeometry(DluToPixels(QRect(c.x, c.y, c.cx, c.cy), base));
        widget->setVisible(c.style & tpl::WS_VISIBLE);
        if (c.style & tpl::WS_TABSTOP) {
            // Links neighbours pairwise: page 166 gives 1070 to 1071, then 1071 to 1072.
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
    }
    return true;
}

QWidget* FindControl(const QWidget* dialog, int controlId) {
    if (!dialog)
        return nullptr;
    // Children of a control are not searched, so a control's inner widgets cannot be mistaken for
    // the dialog's own.
    return dialog->findChild<QWidget*>(ObjectName(controlId), Qt::FindDirectChildrenOnly);
}

int ControlId(const QWidget* control) {
    QVariant id = control ? control->property(kIdProperty) : QVariant();
    // A null control and a widget without the property both end as an invalid variant, hence -1.
    return id.isValid() ? id.toInt() : -1;
}

DialogBaseUnits DialogBaseUnitsOf(const QWidget* dialog) {
    return BaseUnitsOf(dialog->font());
}

void SetOuterSize(QWidget* window, QSize outer) {
    window->winId();  // the frame is only known for a window that exists
    QMargins frame;
    if (QWindow* handle = window->windowHandle())
        frame = handle->frameMargins();
    // An outer size of 400 x 300 with a frame of 5 left, right and bottom and 30 on top leaves 390
    // x 265. Without a window handle the margins are zero and the client area gets the whole size.
    QSize client(std::max(1, outer.width() - frame.left() - frame.right()),
                 std::max(1, outer.height() - frame.top() - frame.bottom()));
    window->setFixedSize(client);
}
