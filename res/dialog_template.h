// The dialog templates of the wizard as data: each window's caption, font, size and its
// controls (id, kind, template text, position and size in dialog units, styles), in template
// order, which is also the tab order. res/dialog_builder.h turns a template into widgets.
//
#pragma once

#include <cstdint>
#include <vector>

// The templates by the window each one makes.
namespace template_id {
inline constexpr int kAgreementPage = 129;
inline constexpr int kModePage = 165;
inline constexpr int kPppoePage = 166;
inline constexpr int kStaticIpPage = 167;
inline constexpr int kApplyPage = 168;
inline constexpr int kMessageBox = 170;
}  // namespace template_id

// Standard command ids of a dialog's OK and Cancel buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Style bits as the templates state them. Window styles are shared by dialogs and controls;
// the kind-specific ones only mean something for their kind of control.
namespace tpl {
// Window styles.
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_GROUP = 0x00020000;        // controls
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;  // dialogs
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
// Dialog styles.
inline constexpr uint32_t DS_MODALFRAME = 0x0080;
inline constexpr uint32_t DS_SETFONT = 0x0040;
inline constexpr uint32_t DS_3DLOOK = 0x0004;
// Push buttons; the low five bits are the button type.
inline constexpr uint32_t BS_TYPEMASK = 0x001F;
inline constexpr uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr uint32_t BS_OWNERDRAW = 0x000B;
inline constexpr uint32_t BS_NOTIFY = 0x4000;
inline constexpr uint32_t BS_FLAT = 0x8000;
// Static texts.
inline constexpr uint32_t SS_LEFT = 0x0000;
inline constexpr uint32_t SS_CENTER = 0x0001;
inline constexpr uint32_t SS_NOTIFY = 0x0100;
inline constexpr uint32_t SS_CENTERIMAGE = 0x0200;
// Edits and the rich text control.
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_PASSWORD = 0x0020;
inline constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr uint32_t ES_NOHIDESEL = 0x0100;
inline constexpr uint32_t ES_READONLY = 0x0800;
inline constexpr uint32_t ES_WANTRETURN = 0x1000;
// Extended styles.
inline constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;
}  // namespace tpl

enum class ControlKind {
    PushButton,  // CSkinButton
    StaticText,  // QLabel
    Edit,        // QLineEdit
    RichEdit,    // CReadOnlyRichEdit
    IpAddress,   // an IPv4 address field; the page supplies the widget
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8
    int x, y, cx, cy;  // dialog units
    uint32_t style;
    uint32_t exStyle;
};

struct DialogTemplate {
    int id;
    const char* caption;  // UTF-8
    const char* fontFace;
    int fontPoints;
    int x, y, cx, cy;  // dialog units; cx x cy is the client area
    uint32_t style;
    std::vector<ControlTemplate> controls;  // template order = tab order

    // The control with `controlId`, or null.
    const ControlTemplate* Control(int controlId) const;
};

// The template with `id`, or null when there is none.
const DialogTemplate* FindDialogTemplate(int id);

// Every template id, ascending.
std::vector<int> DialogTemplateIds();
