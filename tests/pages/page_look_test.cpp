// What every page shows: colours sampled from the rendered page, accessible names, the tab
// order of the template, and the page's icon.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "controls/read_only_rich_edit.h"
#include "controls/skin_button.h"
#include "dark_palette.h"
#include "named_rows.h"
#include "pages/agreement_dlg.h"
#include "pages/apply_dlg.h"
#include "pages/ip_address_ctrl.h"
#include "pages/message_dlg.h"
#include "pages/mode_dlg.h"
#include "pages/pppoe_dlg.h"
#include "pages/static_ip_dlg.h"
#include "res/dialog_template.h"
#include "res/res_icon.h"
#include "tests/pages/page_fixture.h"

namespace {

const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kCyan(0, 255, 255);
const QColor kBlack(0, 0, 0);

struct LabelColor {
    int id;
    QColor text;
};

struct LookCase {
    const char* name;
    int templateId;
    std::function<CWizardPage*()> make;
    std::vector<LabelColor> labels;          // text straight on the blue page
    std::vector<int> buttons;                // blue face, white caption
    std::vector<int> plain;                  // edits and views: white, dark text
    std::function<void(CWizardPage*)> fill;  // gives the plain controls some text
};

using named_rows::PrintTo;

const LookCase kPages[] = {
    {"Agreement",
     129,
     [] { return new CAgreementDlg; },
     {{CAgreementDlg::kVersionLabel, kCyan}},
     {IDOK, IDCANCEL},
     {CAgreementDlg::kAgreementView},
     [](CWizardPage*) {}},
    {"Mode",
     165,
     [] { return new CModeDlg; },
     {{CModeDlg::kPromptLabel, kWhite}},
     {1068, 1069, 3},
     {},
     [](CWizardPage*) {}},
    {"Pppoe",
     166,
     [] { return new CPppoeDlg; },
     {{CPppoeDlg::kUserLabel, kWhite}, {CPppoeDlg::kPasswordLabel, kWhite}},
     {CPppoeDlg::kConfirmButton},
     {1070, 1071},
     [](CWizardPage* p) {
         p->Control<QLineEdit>(1070)->setText("user");
         p->Control<QLineEdit>(1071)->setText("secret");
     }},
    {"StaticIp",
     167,
     [] { return new CStaticIpDlg; },
     {{CStaticIpDlg::kAddressLabel, kWhite},
      {CStaticIpDlg::kMaskLabel, kWhite},
      {CStaticIpDlg::kGatewayLabel, kWhite}},
     {IDOK},
     {1073, 1074, 1075},
     [](CWizardPage* p) {
         for (int id : {1073, 1074, 1075})
             p->Control<CIPAddressCtrl>(id)->SetAddress(0xC0A80101);
     }},
};

class PageLook : public PageTest, public ::testing::WithParamInterface<LookCase> {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        page.reset(GetParam().make());
        GetParam().fill(page.get());
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    void TearDown() override {
        page.reset();
        PageTest::TearDown();
    }

    QRect RectOf(int id) const { return page->Control(id)->geometry(); }

    std::unique_ptr<CWizardPage> page;
};

TEST_P(PageLook, ColoursOfThePageAndItsControls) {
    const LookCase& c = GetParam();
    const QImage image = page->grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), kBlue);
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), kBlue);
    for (const LabelColor& label : c.labels) {
        const QRect r = RectOf(label.id);
        EXPECT_EQ(DominantColor(image, r), kBlue) << label.id;
        EXPECT_TRUE(HasPixel(image, r, label.text)) << label.id;
    }
    for (int id : c.buttons) {
        const QRect face =
            page->Control<CSkinButton>(id)->ItemRect().translated(RectOf(id).topLeft());
        EXPECT_EQ(DominantColor(image, face), kBlue) << id;
        EXPECT_TRUE(HasPixel(image, face, kWhite)) << id;
    }
    for (int id : c.plain) {
        const QRect r = RectOf(id).adjusted(3, 3, -3, -3);
        EXPECT_EQ(DominantColor(image, r), kWhite) << id;
        // What they hold is readable: dark text on the white.
        bool dark = false;
        for (int y = r.top(); y <= r.bottom() && !dark; ++y)
            for (int x = r.left(); x <= r.right() && !dark; ++x)
                dark = qGray(image.pixel(x, y)) < 64;
        EXPECT_TRUE(dark) << id;
    }
}

TEST_P(PageLook, EveryControlHasAnAccessibleName) {
    for (const ControlTemplate& c : FindDialogTemplate(GetParam().templateId)->controls) {
        QWidget* control = page->Control(c.id);
        ASSERT_TRUE(control) << c.id;
        std::vector<QWidget*> widgets{control};
        if (auto* ip = qobject_cast<CIPAddressCtrl*>(control))
            for (int i = 0; i < CIPAddressCtrl::kFieldCount; ++i)
                widgets.push_back(ip->Field(i));
        for (QWidget* w : widgets) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_TRUE(iface) << c.id;
            EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty())
                << c.id << " " << w->objectName().toStdString();
        }
    }
}

// The control a focused widget belongs to: an address control's field counts as the control.
int FocusedControlId() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (ControlId(w) != -1)
            return ControlId(w);
    }
    return -1;
}

TEST_P(PageLook, FocusStartsOnTheFirstTabStopAndTabFollowsTheTemplate) {
    std::vector<int> stops;
    for (const ControlTemplate& c : FindDialogTemplate(GetParam().templateId)->controls)
        if (c.style & tpl::WS_TABSTOP)
            stops.push_back(c.id);
    std::vector<int> visited{FocusedControlId()};
    for (size_t i = 0; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(FocusedControlId());
    }
    stops.push_back(stops.front());  // and round again
    EXPECT_EQ(visited, stops);
}

TEST_P(PageLook, CarriesIconAndCaption) {
    EXPECT_EQ(page->windowIcon().pixmap(32).toImage(), LoadResIcon(128).pixmap(32).toImage());
    EXPECT_EQ(page->windowTitle(), "Toramo");
    EXPECT_EQ(page->parentWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageLook, ::testing::ValuesIn(kPages), RowName);

// ---- The focus cue: shown after the keyboard moved the focus, hidden by a mouse press

struct CueCase {
    const char* name;
    std::function<QDialog*()> make;
    QColor face, caption;
};

// The dots of the focus rectangle's left column, 3 pixels inside the face: every other one
// in the caption's colour, those between in the face's. False when any pixel is otherwise.
bool LeftColumnOfTheCue(const QImage& button, const QRect& item, const QColor& on,
                        const QColor& off) {
    const QRect r = item.adjusted(3, 3, -3, -3);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QColor want = (y - r.top()) % 2 == 0 ? on : off;
        if (button.pixelColor(r.left(), y) != want)
            return false;
    }
    return true;
}

class FocusCue : public PageTest, public ::testing::WithParamInterface<CueCase> {
  protected:
    static CSkinButton* Focused() {
        return qobject_cast<CSkinButton*>(QApplication::focusWidget());
    }

    static bool FocusedButtonCue(const QColor& on, const QColor& off) {
        CSkinButton* b = Focused();
        return b && LeftColumnOfTheCue(b->grab().toImage(), b->ItemRect(), on, off);
    }

    // A click on a window of its own, so that the mouse is what the user used last.
    static void LastUseTheMouse() {
        CSkinButton elsewhere;
        elsewhere.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
        QTest::mouseClick(&elsewhere, Qt::LeftButton, {}, QPoint(2, 2));
    }
};

TEST_P(FocusCue, ShowsAfterTabAndNotAfterAClick) {
    const CueCase& c = GetParam();
    std::unique_ptr<QDialog> window(c.make());
    LastUseTheMouse();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto cue = [&](const QColor& on, const QColor& off) { return FocusedButtonCue(on, off); };
    // As the window opened: the focus is on a button, but the mouse was used last.
    ASSERT_TRUE(Focused());
    EXPECT_TRUE(cue(c.face, c.face)) << "a cue before any key";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (int i = 0; i < 6 && !Focused(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(Focused());
    EXPECT_TRUE(cue(c.caption, c.face)) << "no cue after Tab";

    // A press on the window's face: the focus stays, the cue goes.
    CSkinButton* button = Focused();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(Focused(), button);
    EXPECT_TRUE(cue(c.face, c.face)) << "the cue outlived the mouse press";

    // An arrow key moves the focus (or keeps it on a lone button) and brings the cue back.
    QTest::keyClick(button, Qt::Key_Right);
    EXPECT_TRUE(cue(c.caption, c.face)) << "no cue after an arrow key";
}

// Enter on a page opens the next window: a keyboard user sees its focus at once, a mouse user
// still never does.
TEST_P(FocusCue, AWindowOpenedFromTheKeyboardShowsItAtOnce) {
    const CueCase& c = GetParam();
    CSkinButton before;
    before.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&before));
    QTest::keyClick(&before, Qt::Key_Shift);

    std::unique_ptr<QDialog> window(c.make());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(Focused());
    EXPECT_TRUE(FocusedButtonCue(c.caption, c.face)) << "no cue in a window opened by a key";

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(2, 2));
    window.reset(c.make());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(FocusedButtonCue(c.face, c.face)) << "a cue in a window opened after a click";
}

const QColor kGrey(190, 190, 190);

INSTANTIATE_TEST_SUITE_P(
    Windows, FocusCue,
    ::testing::Values(CueCase{"Agreement", [] { return new CAgreementDlg; }, kBlue, kWhite},
                      CueCase{"Mode", [] { return new CModeDlg; }, kBlue, kWhite},
                      CueCase{"Apply", [] { return new CApplyDlg; }, kGrey, kBlack},
                      CueCase{"MessageBox",
                              [] {
                                  return new CMessageDlg(LoadResString(140), LoadResString(110),
                                                         nullptr);
                              },
                              kGrey, kBlack}),
    RowName);

// Every page's buttons have an edge around the face, the apply page's as well: on its grey
// page a grey face without one has no border at all.
TEST(PageButtons, EveryButtonHasAnEdge) {
    ResetSharedSettings();
    std::vector<std::unique_ptr<CWizardPage>> pages;
    pages.emplace_back(new CAgreementDlg);
    pages.emplace_back(new CModeDlg);
    pages.emplace_back(new CPppoeDlg);
    pages.emplace_back(new CStaticIpDlg);
    pages.emplace_back(new CApplyDlg);
    for (const auto& page : pages) {
        for (CSkinButton* b : page->findChildren<CSkinButton*>()) {
            EXPECT_NE(b->edge(), CSkinButton::Edge::None) << page->metaObject()->className();
            const QImage image = b->grab().toImage();
            const QColor face = image.pixelColor(b->ItemRect().center().x(), b->ItemRect().top());
            EXPECT_NE(image.pixelColor(b->width() / 2, 0), face)
                << page->metaObject()->className() << ": the edge does not show";
        }
    }
}

// A desktop with a dark theme: light text on dark faces. The agreement view forces its white,
// so it must force its black text too.
TEST_F(PageTest, AgreementStaysBlackOnWhiteUnderADarkTheme) {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    {
        CAgreementDlg page;
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        const QImage image = page.grab().toImage();
        // The text area only: the scroll bar keeps the theme's colours.
        QWidget* viewport = page.m_viewAgreement->viewport();
        const QRect r(viewport->mapTo(&page, QPoint(0, 0)), viewport->size());
        EXPECT_EQ(DominantColor(image, r), kWhite);
        int black = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                black += qGray(image.pixel(x, y)) < 40;
        EXPECT_GT(black, 500) << "the agreement's text is not drawn in black";
    }
    QApplication::setPalette(before);
}

struct TextCase {
    int templateId;
    int control;
    int string;
};

TEST(PageTexts, LoadedFromTheStringTable) {
    const TextCase cases[] = {
        {129, IDOK, 105}, {129, IDCANCEL, 106}, {129, 1020, 145}, {165, 1068, 107},
        {165, 1069, 108}, {165, 3, 109},        {165, 1090, 111}, {166, 1072, 110},
        {166, 1084, 112}, {166, 1085, 113},     {167, IDOK, 110}, {167, 1086, 114},
        {167, 1087, 115}, {167, 1088, 116},
    };
    std::map<int, std::unique_ptr<CWizardPage>> pages;
    pages[129].reset(new CAgreementDlg);
    pages[165].reset(new CModeDlg);
    pages[166].reset(new CPppoeDlg);
    pages[167].reset(new CStaticIpDlg);
    for (const TextCase& c : cases) {
        QWidget* w = pages[c.templateId]->Control(c.control);
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        EXPECT_EQ(text, LoadResString(c.string)) << c.templateId << "/" << c.control;
    }
    auto* agreement = static_cast<CAgreementDlg*>(pages[129].get());
    EXPECT_EQ(agreement->m_viewAgreement->toPlainText(), LoadAgreementText());
    EXPECT_FALSE(agreement->m_viewAgreement->toPlainText().contains(LoadResString(145)));
}

}  // namespace
