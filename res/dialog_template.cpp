/*
 * Keeps the dialog templates in one constant table and finds entries by id with a linear search.
 * The table is built on first use and lives until the program ends, so callers may keep the
 * pointers that FindDialogTemplate returns and must not free them. Row order carries meaning: it
 * sets the order of the listed ids and, inside a template, the order in which controls are built
 * and tabbed through.
 */
#include "res/dialog_template.h"

#include <algorithm>

namespace {

using namespace tpl;

// The other control sets build on this one. A control without WS_VISIBLE would be built hidden.
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
// For dialogs only: some bits mean something else on a control, such as DS_SETFONT, which equals
// ES_AUTOVSCROLL (0x0040).
constexpr uint32_t kPage = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// BS_PUSHBUTTON is 0 and adds no bit; a plain button is known by its type bits being clear.
constexpr uint32_t kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr uint32_t kDefButton = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr uint32_t kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// Has no WS_TABSTOP, so the builder leaves the view out of the tab chain and does not touch its
// focus policy.
constexpr uint32_t kView = kChild | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                           ES_NOHIDESEL | ES_READONLY | ES_WANTRETURN;
constexpr auto kPush = ControlKind::PushButton;
constexpr auto kStatic = ControlKind::StaticText;

// One line per control, in template order, so that the table reads like the template.
// clang-format off
const std::vector<DialogTemplate>& Templates() {
    // Keep the rows ascending by id, since DialogTemplateIds() returns them unsorted. A control id
    // need only be unique within its template: IDOK occurs in several. A control row reads id,
    // kind, text, x, y, width, height, style, extended style; button 1072 thus stands at 125, 56
    // and measures 44 x 16 dialog units.
    static const std::vector<DialogTemplate> templates = {
        {template_id::kAgreementPage, "Toramo", "Tahoma", 10, 0, 0, 211, 175, kPage | WS_MINIMIZEBOX | DS_3DLOOK, {
            {IDOK,     kPush,   "我同意",   18,  145, 50,  14,  kButton | BS_FLAT, WS_EX_STATICEDGE},
            {IDCANCEL, kPush,   "我不同意", 151, 145, 50,  14,  kButton | BS_FLAT, WS_EX_STATICEDGE},
            {1020,     kStatic, "版本 1.0", 93,  166, 31,  8,   kChild | WS_GROUP | SS_LEFT | SS_CENTERIMAGE, 0},
            {1091, ControlKind::RichEdit, "", 4, 2,   202, 136, kView, 0},
        }},
        {template_id::kModePage, "Toramo", "System", 10, 0, 0, 176, 76, kPage, {
            {1068, kPush,   "PPPoE",     43, 23, 93,  14, kButton, WS_EX_STATICEDGE},
            {1069, kPush,   "DHCP",      43, 39, 93,  14, kButton, WS_EX_STATICEDGE},
            {3,    kPush,   "Static IP", 43, 55, 93,  14, kButton, WS_EX_STATICEDGE},
            {1090, kStatic, "Static",    7,  7,  162, 14, kChild | SS_LEFT, 0},
        }},
        {template_id::kPppoePage, "Toramo", "System", 10, 0, 0, 176, 79, kPage, {
            {1084, kStatic, "PPPoE 用户名：", 7, 18, 91, 12, kChild | SS_LEFT, 0},
            {1085, kStatic, "PPPoE 密码：",   7, 34, 90, 12, kChild | SS_LEFT, 0},
            {1070, ControlKind::Edit, "",     102, 15, 58, 14, kEdit, 0},
            {1071, ControlKind::Edit, "",     102, 32, 58, 14, kEdit | ES_PASSWORD, 0},
            {1072, kPush,   "确定",           125, 56, 44, 16, kDefButton, WS_EX_STATICEDGE},
        }},
        {template_id::kStaticIpPage, "Toramo", "System", 10, 0, 0, 187, 94, kPage, {
            {IDOK, kPush,   "OK",         130, 73, 50, 14, kDefButton, WS_EX_STATICEDGE},
            {1073, ControlKind::IpAddress, "IPAddress1", 95, 16, 78, 15, kChild | WS_TABSTOP, 0},
            {1086, kStatic, "IP地址：",   16,  19, 78, 14, kChild | SS_LEFT, 0},
            {1074, ControlKind::IpAddress, "IPAddress1", 95, 33, 78, 15, kChild | WS_TABSTOP, 0},
            {1087, kStatic, "子网掩码：", 16,  36, 78, 14, kChild | SS_LEFT, 0},
            {1075, ControlKind::IpAddress, "IPAddress1", 95, 51, 78, 15, kChild | WS_TABSTOP, 0},
            {1088, kStatic, "默认网关：", 16,  54, 78, 14, kChild | SS_LEFT, 0},
        }},
        // The button has the static edge of the other pages' buttons: without one its grey
        // face would stand on the grey page with no border at all.
        {template_id::kApplyPage, "Toramo", "System", 10, 0, 0, 130, 66, kPage | WS_MINIMIZEBOX, {
            {IDOK, kPush,   "OK",     42, 45, 50,  14, kDefButton, WS_EX_STATICEDGE},
            {1082, kStatic, "Static", 7,  7,  116, 33, kChild | WS_GROUP | SS_CENTER, 0},
        }},
        {template_id::kMessageBox, "ERROR", "System", 10, 0, 0, 144, 51, kPage | WS_MINIMIZEBOX | DS_3DLOOK, {
            {IDOK, kPush,   "OK",     52, 30, 40, 14, kDefButton | BS_NOTIFY, WS_EX_CLIENTEDGE},
            {1089, kStatic, "Static", 51, 7,  42, 15, kChild | WS_GROUP | SS_NOTIFY | SS_CENTER, 0},
        }},
    };
    return templates;
}
// clang-format on

}  // namespace

// The pointer leads into this template's own vector and is valid only while that vector lives
// unchanged. In template 165, id 1068 finds the PPPoE button, while IDOK gives null.
const ControlTemplate* DialogTemplate::Control(int controlId) const {
    auto it = std::find_if(controls.begin(), controls.end(),
                           [controlId](const ControlTemplate& c) { return c.id == controlId; });
    return it == controls.end() ? nullptr : &*it;
}

const DialogTemplate* FindDialogTemplate(int id) {
    // Must stay a reference: with a copy of the table, the returned pointer would dangle.
    const auto& all = Templates();
    auto it =
        std::find_if(all.begin(), all.end(), [id](const DialogTemplate& t) { return t.id == id; });
    return it == all.end() ? nullptr : &*it;
}

// Returns a fresh list in row order, now 129, 165, 166, 167, 168, 170, which the caller may change
// freely.
std::vector<int> DialogTemplateIds() {
    std::vector<int> ids;
    for (const DialogTemplate& t : Templates())
        ids.push_back(t.id);
    return ids;
}
