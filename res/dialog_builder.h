// Builds a dialog's child widgets from its template and finds them again by template id.
//
//   class CModeDlg : public QDialog {
//     public:
//       CModeDlg() {
//           BuildDialogFromTemplate(this, template_id::kModePage);
//           m_btnPppoe = FindControl<CSkinButton>(this, 1068);
//           ...
//       }
//   };
//
// What the builder makes of a template:
// - the dialog: caption, the template font (res/dialog_units.h), a fixed client size of the
//   template's size in dialog units, a caption bar with close box (and minimize box where
//   the template asks for one), no context-help button; it refuses to be maximised (it goes
//   back to its normal state), whoever asks;
// - the controls, in template order, which is the tab order: each gets the pixel rectangle
//   of its template rectangle (one conversion, from the template font), the template text,
//   the object name "ctl<id>" and focus only where the template makes it a tab stop;
// - push buttons are CSkinButton (every button of the system is skinned); BS_DEFPUSHBUTTON
//   makes the dialog's default button; id 1 (IDOK) is wired to the dialog's accept() and id 2
//   (IDCANCEL) to reject(), so a page overrides those two as its OK and Cancel handlers;
//   Esc and the close box reach reject() as well;
// - static texts are plain-text QLabels (SS_CENTER centred, otherwise left aligned; word
//   wrap except SS_CENTERIMAGE, which centres one line vertically);
// - edits are QLineEdits (ES_PASSWORD masks what is typed), with no length limit beyond Qt's;
// - the rich text control is CReadOnlyRichEdit;
// - IPv4 address controls have no widget of their own here: pass a factory that makes them
//   (it is asked first for every control and may return null to take the default). Without
//   one a bare placeholder stands in their place.
// Pages set the texts they load from the string table, their icon (res/res_icon.h), colours
// and label buddies themselves, as their start-up states.
#pragma once

#include <QWidget>
#include <functional>

#include "res/dialog_template.h"
#include "res/dialog_units.h"

class QDialog;

using ControlFactory = std::function<QWidget*(const ControlTemplate& control, QWidget* parent)>;

// Builds `dialog` from template `templateId`; false (and nothing built) when there is no
// such template.
bool BuildDialogFromTemplate(QDialog* dialog, int templateId, const ControlFactory& factory = {});

// The control of `dialog` with template id `controlId`, or null.
QWidget* FindControl(const QWidget* dialog, int controlId);

template <class T>
T* FindControl(const QWidget* dialog, int controlId) {
    return dynamic_cast<T*>(FindControl(dialog, controlId));
}

// The template id of a control the builder made, or -1.
int ControlId(const QWidget* control);

// The dialog base units the builder used for `dialog` (from its template font).
DialogBaseUnits DialogBaseUnitsOf(const QWidget* dialog);

// Resizes a top-level window so that its outer size, frame and caption included, is
// `outer`, as far as the window system has told the frame's size; the client area gets the
// rest (at least one pixel each way). The position is kept. On X11 the frame is only known
// once the window manager has framed the window, so a window sized before it is shown gets
// the whole size as its client area and the decoration comes on top.
void SetOuterSize(QWidget* window, QSize outer);
