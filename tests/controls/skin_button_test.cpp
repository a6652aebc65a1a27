/*
 * Checks how an owner-coloured push button paints and behaves by grabbing it into an image and
 * comparing pixels with its six colour slots and the application palette. A fixture shows three
 * buttons in an active dialog, moves the pointer and the focus to bring them into a state, and
 * reads back faces, one-pixel frames and caption pixels. Other tests follow focus, default role
 * and clicks. The last group draws edges and frames under a default and a dark palette and tests
 * the contrast functions that pick a line colour; the palette belongs to the whole application, so
 * those tests put it back.
 */
#include "controls/skin_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <set>
#include <tuple>

#include "controls/button_schemes.h"
#include "controls/line_colors.h"
#include "dark_palette.h"
#include "named_rows.h"

namespace {

// All three channels are equal, so this grey reads the same in either channel order.
constexpr COLORREF kFace = 0x00BEBEBE;

// Compared as 8-bit RGB: palette colours may carry finer channels than a pixel holds.
QRgb System(QPalette::ColorRole role) {
    // Takes the Active group even when the button under test is disabled, and reads the palette at
    // the time of the call, so a theme has to be installed first.
    return QApplication::palette().color(QPalette::Active, role).rgb();
}

// COLORREF keeps red in the lowest byte, so 0x000000FF is red and 0x00FF0000 is blue, the reverse
// of QRgb. Both sides of a comparison must go through this conversion.
QRgb Rgb(COLORREF c) {
    return ColorFromRef(c).rgb();
}

QImage Grab(QWidget* widget) {
    // In RGB32 each pixel reads back with full alpha, as QColor::rgb() gives it, so values compare
    // exactly and two grabs can be compared as whole images.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

using Pixels = std::set<std::pair<int, int>>;

// Matches exact values, which is why the fixture turns font smoothing off: blended edge pixels
// would not be found.
Pixels PixelsOf(const QImage& image, QRgb color) {
    Pixels found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color)
                found.insert({x, y});
    return found;
}

// Does not clip. A point on the last row or column moves outside the image, so a caption whose
// shifted pixels are read back must stay clear of those edges.
Pixels Shifted(const Pixels& pixels, int dx, int dy) {
    Pixels out;
    for (auto [x, y] : pixels)
        out.insert({x + dx, y + dy});
    return out;
}

// Three skinned buttons in a dialog, drawn with an unsmoothed font so that caption pixels
// carry exactly the caption colour.
class SkinButtonTest : public ::testing::Test {
  public:
    void SetUp() override {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        font.setStyleStrategy(QFont::NoAntialias);
        dialog.setFont(font);
        dialog.resize(300, 120);
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new CSkinButton(&dialog);
            // The left edges come out at 10, 105 and 200, so the buttons are 15 apart and the last
            // ends inside the 300 wide dialog. The point (150, 100) used as "away" lies below all
            // of them.
            buttons[i]->setGeometry(10 + 95 * i, 20, 80, 30);
            buttons[i]->setText(QStringLiteral("Ab"));
        }
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The pointer may still be where the previous test left it, perhaps over a button, so each
        // test starts by moving it off.
        PointerAway();
    }

    // Some tests end with the left button held. Releasing it over the empty part of the dialog
    // keeps the press out of the next test and does not click a button.
    void TearDown() override {
        if (window())
            QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(150, 100));
    }

    QWindow* window() { return dialog.windowHandle(); }
    // Geometry is relative to the parent, so this gives window coordinates just for direct
    // children of the dialog. For the first button, x 10 to 89 and y 20 to 49 give (49, 34).
    QPoint Centre(QWidget* w) { return w->geometry().center(); }
    void PointerAway() { QTest::mouseMove(window(), QPoint(150, 100)); }
    void PointerOver(QWidget* w) { QTest::mouseMove(window(), Centre(w)); }

    // A return value of 0 means the colour was accepted. On a failure the helper stops and leaves
    // the later slots as they were, while the calling test goes on.
    void SetSlots(CSkinButton* b, std::array<COLORREF, 6> colors) {
        for (uint8_t i = 0; i < 6; ++i)
            ASSERT_EQ(b->SetSlotColor(i, colors[i], true), 0);
    }

    QDialog dialog;
    std::array<CSkinButton*, 3> buttons{};
};

// Raised has the palette's Light along the top and left and Dark along the bottom and right;
// Sunken swaps the two.
enum class Frame { None, Raised, Sunken };

struct StateCase {
    const char* name;
    // Brings the button into the state to be painted; what it presses may stay pressed, since the
    // picture is taken afterwards.
    std::function<void(SkinButtonTest&, CSkinButton*)> enter;
    uint8_t faceSlot;
    uint8_t textSlot;
    Frame frame;
};

using named_rows::PrintTo;

// Distinct colours per slot show which slot each part of the button was painted with.
constexpr std::array<COLORREF, 6> kDistinct = {0x000000C0, 0x0000C000, 0x00C00000,
                                               0x00C0C000, 0x00C000C0, 0x0000C0C0};

class SkinButtonStates : public SkinButtonTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SkinButtonStates, PaintFaceFrameAndCaptionFromTheSlots) {
    CSkinButton* b = buttons[0];
    SetSlots(b, kDistinct);
    // Moves the focus off the tested button, so that it looks focused just in the cases that set
    // the focus themselves.
    buttons[2]->setFocus();
    GetParam().enter(*this, b);

    const QImage img = Grab(b);
    const int w = img.width(), h = img.height();
    // This pixel lies inside the one-pixel frame and in the corner, away from the centred caption,
    // so it shows the bare face.
    EXPECT_EQ(img.pixel(2, 2), Rgb(kDistinct[GetParam().faceSlot]));
    EXPECT_FALSE(PixelsOf(img, Rgb(kDistinct[GetParam().textSlot])).empty());
    // Captions come from slot 1 or slot 3. Finding none of the other colour shows that the caption
    // was not also drawn from the wrong slot.
    const uint8_t otherText = GetParam().textSlot == 1 ? 3 : 1;
    EXPECT_TRUE(PixelsOf(img, Rgb(kDistinct[otherText])).empty());

    // The first colour belongs to the top and left lines, the second to the bottom and right ones.
    QRgb first, second;
    switch (GetParam().frame) {
        case Frame::None:
            first = second = Rgb(kDistinct[GetParam().faceSlot]);
            break;
        case Frame::Raised:
            first = System(QPalette::Light);
            second = System(QPalette::Dark);
            break;
        case Frame::Sunken:
            first = System(QPalette::Dark);
            second = System(QPalette::Light);
            break;
    }
    // The second colour owns the two corners where the lines meet. On an 80 by 30 button the top
    // row has the first colour for x 0 to 78 and the second at 79, and the left column changes at
    // y 29.
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(img.pixel(x, 0), x <= w - 2 ? first : second) << "top x " << x;
        EXPECT_EQ(img.pixel(x, h - 1), second) << "bottom x " << x;
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(img.pixel(0, y), y <= h - 2 ? first : second) << "left y " << y;
        EXPECT_EQ(img.pixel(w - 1, y), second) << "right y " << y;
    }
}

// The two numbers are the face slot and the caption slot. Focus alone changes the face to slot 4
// and keeps caption slot 3, while hot and pressed both use slots 0 and 1, focused or not, and
// differ in the frame.
INSTANTIATE_TEST_SUITE_P(
    States, SkinButtonStates,
    ::testing::Values(StateCase{"Normal", [](SkinButtonTest&, CSkinButton*) {}, 2, 3, Frame::None},
                      StateCase{"Focused", [](SkinButtonTest&, CSkinButton* b) { b->setFocus(); },
                                4, 3, Frame::None},
                      StateCase{"Hot", [](SkinButtonTest& t, CSkinButton* b) { t.PointerOver(b); },
                                0, 1, Frame::Raised},
                      StateCase{"HotAndFocused",
                                [](SkinButtonTest& t, CSkinButton* b) {
                                    b->setFocus();
                                    t.PointerOver(b);
                                },
                                0, 1, Frame::Raised},
                      // Held down from the keyboard: pressed but not hot.
                      StateCase{"Pressed",
                                [](SkinButtonTest&, CSkinButton* b) {
                                    b->setFocus();
                                    // The key is not released, because the button must still be
                                    // down when it is grabbed after this function returns.
                                    QTest::keyPress(b, Qt::Key_Space);
                                    ASSERT_TRUE(b->isDown());
                                },
                                0, 1, Frame::Sunken},
                      StateCase{"PressedByMouse",
                                [](SkinButtonTest& t, CSkinButton* b) {
                                    t.PointerOver(b);
                                    QTest::mousePress(t.window(), Qt::LeftButton, {}, t.Centre(b));
                                    ASSERT_TRUE(b->isDown());
                                },
                                0, 1, Frame::Sunken}),
    RowName);

TEST_F(SkinButtonTest, FrameFollowsThePointerAndThePress) {
    CSkinButton* b = buttons[0];
    PointerOver(b);
    EXPECT_TRUE(b->IsHot());
    QTest::mousePress(window(), Qt::LeftButton, {}, Centre(b));
    // The corner pixel carries the frame's first colour, so it tells the looks apart: Dark is
    // sunken, Light is raised, and the face colour means no frame.
    EXPECT_EQ(Grab(b).pixel(0, 0), System(QPalette::Dark));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, Centre(b));
    EXPECT_TRUE(b->IsHot());
    EXPECT_EQ(Grab(b).pixel(0, 0), System(QPalette::Light));
    PointerAway();
    EXPECT_FALSE(b->IsHot());
    EXPECT_EQ(Grab(b).pixel(0, 0), Rgb(b->SlotColor(CSkinButton::SLOT_NORMAL_BACK)));

    // Dragged off while pressed: neither hot nor down; dragged back: down, but not hot.
    PointerOver(b);
    QTest::mousePress(window(), Qt::LeftButton, {}, Centre(b));
    QTest::mouseMove(window(), QPoint(150, 100));
    EXPECT_FALSE(b->IsHot());
    EXPECT_FALSE(b->isDown());
    // Coming back restores the pressed look at once, but the hot state stays off while the mouse
    // button is held.
    QTest::mouseMove(window(), Centre(b));
    EXPECT_FALSE(b->IsHot());
    EXPECT_TRUE(b->isDown());
    EXPECT_EQ(Grab(b).pixel(0, 0), System(QPalette::Dark));
}

TEST_F(SkinButtonTest, DragFromElsewhereDoesNotLightTheButton) {
    CSkinButton* b = buttons[1];
    // The press lands on the dialog, which then keeps receiving the mouse until the release, so
    // the move over the button does not reach the button at all.
    QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(150, 100));
    QTest::mouseMove(window(), Centre(b));
    // Where the window system reports the pointer arriving with the button held (a drag
    // from another window), the button gets the enter and the moves itself.
    const QPoint local(5, 5);
    QEnterEvent enter(local, b->mapTo(&dialog, local), b->mapToGlobal(local));
    QApplication::sendEvent(b, &enter);
    // A move has no button that caused it, hence NoButton, but it reports the left one as held.
    // That held button is what tells this move from ordinary hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(b->mapToGlobal(local)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &move);
    EXPECT_FALSE(b->IsHot());

    QTest::mouseRelease(window(), Qt::LeftButton, {}, Centre(b));
    // One pixel beside the last position, so that it counts as a real move.
    QTest::mouseMove(window(), Centre(b) + QPoint(1, 0));
    EXPECT_TRUE(b->IsHot());
}

TEST_F(SkinButtonTest, PressedCaptionMovesOnePixelRightAndDown) {
    CSkinButton* b = buttons[0];
    // Normal, focused and pressed looks get the same face and the same caption colour, which
    // leaves the position as the one thing that can change in the caption's pixels.
    SetSlots(b, {kFace, 0x000000FF, kFace, 0x000000FF, kFace, kFace});
    const QRgb text = Rgb(0x000000FF);
    b->setFocus();
    const Pixels normal = PixelsOf(Grab(b), text);
    ASSERT_FALSE(normal.empty());
    QTest::keyPress(b, Qt::Key_Space);
    // Comparing whole sets means that every caption pixel moved by exactly one in each direction
    // and that none was lost or added.
    EXPECT_EQ(PixelsOf(Grab(b), text), Shifted(normal, 1, 1));
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(PixelsOf(Grab(b), text), normal);
}

TEST_F(SkinButtonTest, DisabledCaptionIsEmbossedInThePaletteColours) {
    CSkinButton* b = buttons[0];
    // All three text slots hold red, so a disabled caption painted from any of them would be found
    // below.
    SetSlots(b, {kFace, 0x000000FF, kFace, 0x000000FF, kFace, 0x000000FF});
    const Pixels caption = PixelsOf(Grab(b), Rgb(0x000000FF));
    ASSERT_FALSE(caption.empty());
    b->setEnabled(false);
    const QImage img = Grab(b);
    EXPECT_TRUE(PixelsOf(img, Rgb(0x000000FF)).empty());
    for (auto [x, y] : caption)
        EXPECT_EQ(img.pixel(x, y), System(QPalette::Dark)) << x << "," << y;
    // The light copy lies one pixel right and down, underneath the dark one. If (10, 10) is a
    // caption pixel, (11, 11) must be light unless it belongs to the caption too, where dark
    // covers it.
    for (auto [x, y] : Shifted(caption, 1, 1)) {
        if (!caption.count({x, y})) {
            EXPECT_EQ(img.pixel(x, y), System(QPalette::Light)) << x << "," << y;
        }
    }
}

TEST_F(SkinButtonTest, WideCaptionWrapsAndStaysCentred) {
    CSkinButton* b = buttons[0];
    b->setGeometry(10, 10, 60, 80);
    b->setText(QStringLiteral("wrap this caption"));
    SetSlots(b, {kFace, 0x000000FF, kFace, 0x000000FF, kFace, kFace});
    const Pixels caption = PixelsOf(Grab(b), Rgb(0x000000FF));
    ASSERT_FALSE(caption.empty());
    // The bounds start inverted and outside the 60 by 80 button, so the first pixel found replaces
    // all four.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (auto [x, y] : caption) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // A single line is no taller than its ascent plus its descent, so a height above two ascents
    // needs at least a second line.
    EXPECT_GT(bottom - top + 1, 2 * QFontMetrics(b->font()).ascent());  // more than one line
    // The last column is 59 and the last row 79, so these compare the free space on opposite
    // sides. With left 10 and right 48 the margins are 10 and 11, well within the tolerance left
    // for uneven letter shapes.
    EXPECT_LE(std::abs(left - (59 - right)), 3);
    EXPECT_LE(std::abs(top - (79 - bottom)), 4);
}

TEST_F(SkinButtonTest, EmptyCaptionPaintsOnlyFaceAndFrame) {
    CSkinButton* b = buttons[0];
    b->setText(QString());
    SetSlots(b, kDistinct);
    PointerOver(b);
    const QImage img = Grab(b);
    Pixels inner;
    // Skips the one-pixel border, because a hot button has its raised frame there in palette
    // colours. Everything inside must be the face of slot 0.
    for (int y = 1; y < img.height() - 1; ++y)
        for (int x = 1; x < img.width() - 1; ++x)
            if (img.pixel(x, y) != Rgb(kDistinct[0]))
                inner.insert({x, y});
    EXPECT_TRUE(inner.empty());
}

TEST_F(SkinButtonTest, SlotSixIsRefusedAndSlotFiveDrawsNothing) {
    CSkinButton* b = buttons[0];
    SetSlots(b, kDistinct);
    PointerOver(b);
    const QImage before = Grab(b);
    // The code 3 reports an index out of range, tried with the first invalid one and the largest a
    // uint8_t holds. A refused call must leave all six slots alone.
    EXPECT_EQ(b->SetSlotColor(6, 0x00123456, true), 3);
    EXPECT_EQ(b->SetSlotColor(255, 0x00123456, true), 3);
    for (uint8_t i = 0; i < 6; ++i)
        EXPECT_EQ(b->SlotColor(i), kDistinct[i]) << int(i);
    // The slot accepts and stores a colour like the others, but neither the focused nor the hot
    // look may show it.
    EXPECT_EQ(b->SetSlotColor(CSkinButton::SLOT_FOCUS_TEXT, 0x00123456, true), 0);
    b->setFocus();
    PointerAway();
    b->setFocus();
    EXPECT_TRUE(PixelsOf(Grab(b), Rgb(0x00123456)).empty());
    PointerOver(b);
    EXPECT_EQ(Grab(b), before);

    EXPECT_EQ(b->ResetSlotColors(true), 0);
    // After a reset the even slots, which are the faces, follow the palette's Button and the odd
    // ones, the captions, its ButtonText.
    for (uint8_t i = 0; i < 6; ++i)
        EXPECT_EQ(Rgb(b->SlotColor(i)),
                  System(i % 2 == 0 ? QPalette::Button : QPalette::ButtonText))
            << int(i);
}

TEST_F(SkinButtonTest, DisablingMovesTheFocusToTheNextTabStop) {
    // The binding copies the three pointers in creation order, which is also the tab order that
    // the steps below rely on.
    auto [a, b, c] = buttons;
    c->setFocus();
    a->setEnabled(false);  // the focus was elsewhere, and still moves
    EXPECT_TRUE(b->hasFocus());
    b->setEnabled(false);
    EXPECT_TRUE(c->hasFocus());
    c->setEnabled(false);  // no tab stop left: the dialog itself
    EXPECT_EQ(QApplication::focusWidget(), &dialog);
    // Enabling a button again does not pull the focus back to it.
    a->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), &dialog);
}

TEST_F(SkinButtonTest, LosesTheHotStateWhenDisabled) {
    PointerOver(buttons[0]);
    ASSERT_TRUE(buttons[0]->IsHot());
    // The pointer stays where it is, so no leave event ends the hot state; the change to disabled
    // has to do it.
    buttons[0]->setEnabled(false);
    EXPECT_FALSE(buttons[0]->IsHot());
}

TEST_F(SkinButtonTest, EnterPressesTheDefaultOrFocusedButtonAndPaintingStaysOurs) {
    auto [a, b, c] = buttons;
    auto* edit = new QLineEdit(&dialog);
    edit->setGeometry(10, 60, 80, 24);
    // A child added to a dialog that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    edit->show();
    b->setDefault(true);
    SetSlots(b, kDistinct);
    QSignalSpy aClicks(a, &QAbstractButton::clicked);
    QSignalSpy bClicks(b, &QAbstractButton::clicked);

    edit->setFocus();
    // The line edit passes Return on to the dialog, which clicks its default button.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(bClicks.count(), 1);

    a->setFocus();  // the dialog hands the default role to the focused button
    EXPECT_TRUE(a->isDefault());
    EXPECT_FALSE(b->isDefault());
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_EQ(aClicks.count(), 1);
    EXPECT_EQ(bClicks.count(), 1);

    // Losing or regaining the default role never changes how the button is drawn.
    const QImage face = Grab(b);
    // The corner has the normal face colour, so no extra border is drawn around the button for the
    // default role.
    EXPECT_EQ(face.pixel(0, 0), Rgb(kDistinct[2]));
    edit->setFocus();
    EXPECT_TRUE(b->isDefault());
    EXPECT_EQ(Grab(b), face);
}

TEST_F(SkinButtonTest, DoubleClickGivesTwoClicksAndAClickTakesTheFocus) {
    CSkinButton* b = buttons[1];
    buttons[0]->setFocus();
    QSignalSpy clicks(b, &QAbstractButton::clicked);
    // A double click consists of two presses and two releases, and each pair has to count as a
    // click.
    QTest::mouseDClick(window(), Qt::LeftButton, {}, Centre(b));
    EXPECT_EQ(clicks.count(), 2);

    // With no focus policy and a click made by code, Qt would not move the focus, so the button
    // has to take it itself.
    b->setFocusPolicy(Qt::NoFocus);
    buttons[0]->setFocus();
    b->click();
    EXPECT_TRUE(b->hasFocus());
}

TEST_F(SkinButtonTest, ExposesItsCaptionAsAccessibleName) {
    buttons[0]->setText(QStringLiteral("確定"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(buttons[0]);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("確定"));
}

// ---- The 3-D lines on the schemes' faces, under the default palette and a dark theme

struct LineCase {
    const char* name;
    bool blue;  // the blue scheme, else the grey one
    CSkinButton::Edge edge;
    std::function<void(SkinButtonTest&, CSkinButton*)> enter;
    // The pixels of one line each and the palette role each is drawn in; `inset` pixels from
    // the button's border.
    struct Line {
        int inset;
        bool top;  // the top row (first colour), else the bottom row (second colour)
        QPalette::ColorRole role;
    };
    std::vector<Line> lines;
};

struct Theme {
    const char* name;
    bool dark;
};

class SkinButtonLines : public SkinButtonTest,
                        public ::testing::WithParamInterface<std::tuple<LineCase, Theme>> {
  public:
    // The theme is installed before the base class creates the dialog, so the widgets start under
    // it. TearDown goes the other way round and restores the saved palette last.
    void SetUp() override {
        before = QApplication::palette();
        if (std::get<1>(GetParam()).dark)
            QApplication::setPalette(DarkPalette());
        SkinButtonTest::SetUp();
    }
    void TearDown() override {
        SkinButtonTest::TearDown();
        QApplication::setPalette(before);
    }
    QPalette before;
};

TEST_P(SkinButtonLines, StandOutFromTheFaceAndAreThePalettesUnderTheDefaultOne) {
    const auto& [c, theme] = GetParam();
    CSkinButton* b = buttons[0];
    if (c.blue)
        ApplyBlueScheme(b);
    else
        ApplyGreyScheme(b);
    b->SetEdge(c.edge);
    c.enter(*this, b);
    const QImage img = Grab(b);
    // Contrast is measured against the normal face in each case, also when the button is hot or
    // pressed.
    const COLORREF face = b->SlotColor(CSkinButton::SLOT_NORMAL_BACK);
    // The middle column stays clear of the corners, where the two line colours meet.
    const int x = img.width() / 2;
    for (const auto& line : c.lines) {
        // On a 30 pixel high button, inset 1 means y 1 at the top and y 28 at the bottom.
        const int y = line.top ? line.inset : img.height() - 1 - line.inset;
        const QColor drawn = img.pixelColor(x, y);
        // Under the dark theme a line may be drawn in a substitute colour, so what counts is that
        // it can be told from the face. Under the default palette it must be exactly the palette's
        // colour.
        if (theme.dark) {
            EXPECT_GE(ContrastRatio(RefFromColor(drawn), face), kMinLineContrast)
                << "line at y " << y << " lost on the face";
        } else {
            EXPECT_EQ(drawn.rgb(), System(line.role)) << "line at y " << y;
        }
    }
}

// An edge takes up the outer rows and pushes the frame inwards: the pressed button with a static
// edge has the edge at inset 0 and its sunken frame at inset 1. The client edge is two rows deep
// by itself.
const LineCase kLineCases[] = {
    {"BlueStaticEdge",
     true,
     CSkinButton::Edge::Static,
     [](SkinButtonTest&, CSkinButton*) {},
     {{0, true, QPalette::Dark}, {0, false, QPalette::Light}}},
    {"BlueHotFrame",
     true,
     CSkinButton::Edge::None,
     [](SkinButtonTest& t, CSkinButton* b) { t.PointerOver(b); },
     {{0, true, QPalette::Light}, {0, false, QPalette::Dark}}},
    {"BluePressedFrameInsideItsEdge",
     true,
     CSkinButton::Edge::Static,
     [](SkinButtonTest& t, CSkinButton* b) {
         t.PointerOver(b);
         QTest::mousePress(t.window(), Qt::LeftButton, {}, t.Centre(b));
     },
     {{0, true, QPalette::Dark}, {1, true, QPalette::Dark}, {1, false, QPalette::Light}}},
    {"GreyClientEdge",
     false,
     CSkinButton::Edge::Client,
     [](SkinButtonTest&, CSkinButton*) {},
     {{0, true, QPalette::Dark},
      {0, false, QPalette::Light},
      {1, true, QPalette::Shadow},
      {1, false, QPalette::Midlight}}},
};

INSTANTIATE_TEST_SUITE_P(Themes, SkinButtonLines,
                         ::testing::Combine(::testing::ValuesIn(kLineCases),
                                            ::testing::Values(Theme{"Default", false},
                                                              Theme{"Dark", true})),
                         [](const auto& info) {
                             // Joins both names, as in "BlueHotFrameDark", because each of the
                             // eight combinations needs a name of its own.
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// A disabled caption is embossed in lines that stay readable on the blue under a dark theme.
TEST(SkinButtonDisabled, CaptionStaysReadableOnTheBlueUnderADarkTheme) {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    {
        // Lives in an inner block, so the dialog is gone before the old palette comes back.
        QDialog dialog;
        auto* b = new CSkinButton(&dialog);
        b->setGeometry(10, 10, 80, 30);
        b->setText(QStringLiteral("Ab"));
        ApplyBlueScheme(b);
        b->setEnabled(false);
        dialog.show();
        const QImage img = Grab(b);
        // Counts pixels in the whole picture that stand out from the blue face.
        int readable = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                readable += ContrastRatio(RefFromColor(img.pixelColor(x, y)), 0x00FF0000) >=
                            kMinLineContrast;
        EXPECT_GT(readable, 20) << "the disabled caption vanishes on the blue";
    }
    QApplication::setPalette(before);
}

TEST(LineColors, ContrastAndTheStandardColourForALostLine) {
    // The ratio runs from 1 for equal colours to 21 for white on black, (1 + 0.05) / (0 + 0.05),
    // and does not depend on the order of its arguments.
    EXPECT_NEAR(ContrastRatio(0x00FFFFFF, 0x00000000), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(0x00FF0000, 0x00FF0000), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(0x00FFFFFF, 0x00FF0000), ContrastRatio(0x00FF0000, 0x00FFFFFF),
                1e-12);
    const struct {
        // The themed colour is kept when it stands out from the face; otherwise the standard one
        // is drawn in its place.
        COLORREF themed, face, standard, drawn;
    } cases[] = {
        {0x00FFFFFF, 0x00FF0000, 0x00808080, 0x00FFFFFF},  // white on blue stands out
        {0x004F4F4F, 0x00FF0000, 0x00FFFFFF, 0x00FFFFFF},  // a dark theme's light line is lost
        {0x001A1A1A, 0x00FF0000, 0x009F9F9F, 0x009F9F9F},  // and its dark one too
        {0x00000000, 0x00BEBEBE, 0x00767676, 0x00000000},  // black on grey stands out
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisibleLineColor(c.themed, c.face, c.standard), c.drawn) << std::hex << c.themed;
}

}  // namespace
