// The flat push button of every window of the wizard. It paints itself: a face in one of
// six slot colours, a one-pixel 3-D frame only while the pointer is over it (raised) or while
// it is pressed (sunken), and a word-wrapped caption centred in the face. A disabled caption
// is embossed in the palette's light and dark colours whatever the slots hold. The 3-D
// lines take the palette's colours while they stand out from the face, else the style's
// standard ones (controls/line_colors.h), so that a dark desktop theme does not hide them. The
// focused button draws a dotted rectangle in its caption's colour while its window shows focus cues
// (controls/focus_cues.h: after the focus was moved by keyboard, or in a window opened from the
// keyboard, until a mouse press), so that a keyboard user sees where Enter goes and a mouse user
// sees the flat look alone.
//
// Slot colours are 0x00BBGGRR values. The two schemes of the system:
//   grey: slots 0, 2, 4 0x00BEBEBE, slot 3 0x00000000 (slots 1 and 5 keep the palette text)
//   blue: slots 0, 2, 4 0x00FF0000, slots 1, 3 0x00FFFFFF
//
// The button is built by res/dialog_builder.h from a template push button. It always paints
// the same way whether or not the dialog currently gives it the default-button role, which
// QDialog moves to whichever auto-default button has the focus.
#pragma once

#include <QPushButton>
#include <array>
#include <cstdint>

#include "controls/colorref.h"

class QPainter;

class CSkinButton : public QPushButton {
    Q_OBJECT

  public:
    enum : uint8_t {
        SLOT_HOT_BACK = 0,     // face while hot or pressed
        SLOT_HOT_TEXT = 1,     // caption while hot or pressed
        SLOT_NORMAL_BACK = 2,  // face while neither hot, pressed nor focused
        SLOT_NORMAL_TEXT = 3,  // caption while neither hot nor pressed
        SLOT_FOCUS_BACK = 4,   // face while focused and neither hot nor pressed
        SLOT_FOCUS_TEXT = 5,   // stored only; nothing draws with it
        SLOT_COUNT = 6,
    };

    // The sunken border the template may give the control around its face: a static edge
    // is one pixel wide, a client edge two.
    enum class Edge { None, Static, Client };

    explicit CSkinButton(QWidget* parent = nullptr);

    // 3 and nothing changed for a slot above 5; else stores the colour, repaints the whole
    // button when asked, and returns 0.
    int SetSlotColor(uint8_t slot, COLORREF color, bool repaint = true);
    COLORREF SlotColor(uint8_t slot) const;

    // Slots 0, 2, 4 to the palette's button face, 1, 3, 5 to its button text; returns 0.
    int ResetSlotColors(bool repaint);

    // Leaves the hot state (and repaints) if the button is hot.
    void EndHover();

    // Ends a press that a modal box cut off: its release went to the box, so the button is
    // drawn released again and no later release can click it.
    void EndInterruptedPress();
    bool IsHot() const { return m_bHot; }

    void SetEdge(Edge edge);
    Edge edge() const { return m_edge; }

    // The face rectangle: the whole button inside its edge.
    QRect ItemRect() const;

  protected:
    // Fills `rect` with slot 0 while hot or pressed, else slot 4 while focused, else slot 2.
    virtual int PaintFace(QPainter& painter, const QRect& rect);
    // A one-pixel 3-D frame on the border of `rect`: sunken while pressed, raised otherwise.
    virtual int PaintFrame(QPainter& painter, const QRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The face's slot in the state of the paint under way.
    uint8_t FaceSlot() const;
    // The caption's slot (also the focus cue's), likewise.
    uint8_t CaptionSlot() const;
    // A 3-D line's colour: the palette's `role`, kept visible on the face (line_colors.h).
    QColor LineColor(QPalette::ColorRole role) const;
    void BecomeHotIfAllowed(bool pointerInside, Qt::MouseButtons held);
    void PaintEdge(QPainter& painter);
    void PaintCaption(QPainter& painter, const QRect& itemRect);
    void PaintFocusCue(QPainter& painter, const QRect& itemRect);
    void MoveFocusPastDisabledButton();

    bool m_bHot = false;
    bool m_bDown = false;     // as worked out at the start of each paint
    bool m_bFocused = false;  // as worked out at the start of each paint
    bool m_bGreyed = false;   // as worked out at the start of each paint
    std::array<COLORREF, SLOT_COUNT> m_slotColors{};
    Edge m_edge = Edge::None;
};
