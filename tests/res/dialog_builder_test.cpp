/*
 * Checks that dialog templates become Qt dialogs with the right geometry, tab order, control
 * behaviour and button wiring. The conversion from dialog units to pixels is tested alone with
 * fixed base units; the sweep over the templates then uses that same conversion, with the base
 * units the built dialog reports, to work out where each control belongs. The other tests build
 * single templates by number and look up their controls by identifier. Each dialog is a local of
 * its test, so no widget state passes from one to another.
 */
#include "res/dialog_builder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "controls/read_only_rich_edit.h"
#include "controls/skin_button.h"

namespace {

// Asks Qt's accessibility layer for the name, as a screen reader would. A widget without an
// interface gives an empty string, so the comparison fails instead of a null pointer being
// followed.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

}  // namespace

// One conversion: a rectangle in dialog units, the base units to scale it by and the pixels
// expected. With base units 6 and 13, x = 4 gives 4 x 6 / 4 = 6 and height 16 gives 16 x 13 / 8 =
// 26.
struct Rounding {
    QRect dlu;
    DialogBaseUnits base;
    QRect pixels;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Rounding.
void PrintTo(const Rounding& c, std::ostream* os) {
    *os << c.dlu.x() << ',' << c.dlu.y() << ' ' << c.dlu.width() << 'x' << c.dlu.height()
        << " units";
}

class DialogUnits : public ::testing::TestWithParam<Rounding> {};

TEST_P(DialogUnits, ScaleByAQuarterAndAnEighthRounded) {
    EXPECT_EQ(DluToPixels(GetParam().dlu, GetParam().base), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogUnits,
    ::testing::Values(Rounding{QRect(4, 8, 40, 16), {6, 13}, QRect(6, 13, 60, 26)},
                      // 2 x 7 / 4 = 3.5 rounds up; 3 x 13 / 8 = 4.875 rounds to 5.
                      Rounding{QRect(2, 3, 1, 1), {7, 13}, QRect(4, 5, 2, 2)},
                      // 5 x 6 / 4 = 7.5 rounds to 8; 1 x 12 / 8 = 1.5 rounds to 2.
                      Rounding{QRect(5, 1, 0, 0), {6, 12}, QRect(8, 2, 0, 0)}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DialogBuilder, BuildsEveryTemplateFindablePlacedAndInTabOrder) {
    for (int id : DialogTemplateIds()) {
        // Adds the template number to each failure below, since a control identifier alone does
        // not say which dialog was being built.
        SCOPED_TRACE(id);
        const DialogTemplate* t = FindDialogTemplate(id);
        ASSERT_TRUE(t);
        QDialog dialog;
        ASSERT_TRUE(BuildDialogFromTemplate(&dialog, id));
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(t->caption));
        const DialogBaseUnits base = DialogBaseUnitsOf(&dialog);
        EXPECT_GT(base.x, 0);
        EXPECT_GT(base.y, 0);
        EXPECT_EQ(dialog.size(), DluToPixels(QRect(0, 0, t->cx, t->cy), base).size());

        std::vector<QWidget*> tabStops;
        for (const ControlTemplate& c : t->controls) {
            QWidget* w = FindControl(&dialog, c.id);
            ASSERT_TRUE(w) << c.id;
            EXPECT_EQ(ControlId(w), c.id);
            EXPECT_EQ(w->geometry(), DluToPixels(QRect(c.x, c.y, c.cx, c.cy), base)) << c.id;
            if (c.style & tpl::WS_TABSTOP) {
                tabStops.push_back(w);
            } else {
                // Such a control may still take focus in other ways, such as a click; only the Tab
                // bit has to be clear.
                EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << c.id;
            }
            if (c.kind == ControlKind::PushButton) {
                EXPECT_TRUE(dynamic_cast<CSkinButton*>(w)) << c.id;
            }
        }
        // Tab walks the tab stops in template order and comes back round.
        for (size_t i = 0; i < tabStops.size(); ++i) {
            // Qt's focus chain is a ring that also holds widgets Tab does not stop at, so those
            // are stepped over before comparing. With three stops, i = 2 expects index (2 + 1) % 3
            // = 0, the first stop again, and a lone stop expects itself.
            QWidget* next = tabStops[i]->nextInFocusChain();
            while (next && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            EXPECT_EQ(next, tabStops[(i + 1) % tabStops.size()]) << "after stop " << i;
        }
    }
    QDialog none;
    EXPECT_FALSE(BuildDialogFromTemplate(&none, 999));
    EXPECT_EQ(FindControl(&none, 1), nullptr);
}

TEST(DialogBuilder, GivesEachKindItsTemplateBehaviour) {
    QDialog pppoe;
    BuildDialogFromTemplate(&pppoe, 166);
    EXPECT_EQ(FindControl<QLineEdit>(&pppoe, 1070)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(FindControl<QLineEdit>(&pppoe, 1071)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(FindControl<CSkinButton>(&pppoe, 1072)->isDefault());
    EXPECT_EQ(FindControl<CSkinButton>(&pppoe, 1072)->edge(), CSkinButton::Edge::Static);

    QDialog box;
    BuildDialogFromTemplate(&box, 170);
    auto* ok = FindControl<CSkinButton>(&box, IDOK);
    auto* text = FindControl<QLabel>(&box, 1089);
    ASSERT_TRUE(ok && text);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->edge(), CSkinButton::Edge::Client);
    EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);
    // A message is shown as it stands, never read as markup.
    text->setText("<b>x</b>");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(AccessibleName(text), "<b>x</b>");
    EXPECT_EQ(AccessibleName(ok), "OK");

    QDialog agreement;
    BuildDialogFromTemplate(&agreement, 129);
    EXPECT_FALSE(FindControl<CSkinButton>(&agreement, IDOK)->isDefault());
    EXPECT_TRUE(FindControl<CReadOnlyRichEdit>(&agreement, 1091));
    EXPECT_TRUE(FindControl<QLabel>(&agreement, 1020)->alignment() & Qt::AlignLeft);
}

TEST(DialogBuilder, WiresOkAndCancelToAcceptAndReject) {
    QDialog dialog;
    BuildDialogFromTemplate(&dialog, 129);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // The dialog is never shown, yet click() still emits the button's signal. Both counts are read
    // before OK is clicked, which shows that Cancel rejects without also accepting.
    FindControl<CSkinButton>(&dialog, IDCANCEL)->click();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(accepted.count(), 0);
    FindControl<CSkinButton>(&dialog, IDOK)->click();
    EXPECT_EQ(accepted.count(), 1);
}

TEST(DialogBuilder, AsksTheFactoryFirstAndKeepsItsWidgets) {
    std::vector<int> asked;
    // Returning null leaves the control to the builder, which makes its usual widget; here only
    // the address fields are replaced.
    ControlFactory factory = [&](const ControlTemplate& c, QWidget* parent) -> QWidget* {
        asked.push_back(c.id);
        if (c.kind != ControlKind::IpAddress)
            return nullptr;
        auto* field = new QLineEdit(parent);
        field->setFocusPolicy(Qt::StrongFocus);
        return field;
    };
    QDialog dialog;
    BuildDialogFromTemplate(&dialog, 167, factory);
    // The factory is asked once for each control, in template order, including the ones it
    // declines.
    EXPECT_EQ(asked, (std::vector<int>{1, 1073, 1086, 1074, 1087, 1075, 1088}));
    for (int id : {1073, 1074, 1075})
        EXPECT_TRUE(FindControl<QLineEdit>(&dialog, id)) << id;
    EXPECT_TRUE(FindControl<QLabel>(&dialog, 1086));
}

// A template's window keeps its size, however it is asked to maximise.
TEST(DialogBuilder, TheWindowRefusesToBeMaximised) {
    QDialog page;
    BuildDialogFromTemplate(&page, 168);
    page.show();
    const QSize size = page.size();
    page.setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(page.windowState() & Qt::WindowMaximized);
    page.showMaximized();
    // Lets pending window events run before the state and size are read, so that a change arriving
    // late is caught too.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(page.size(), size);
    page.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(page.windowState() & Qt::WindowMinimized) << "minimising stays allowed";
}
