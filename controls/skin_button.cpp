/*
 * Paints a push button from scratch, back to front: edge, face, frame, caption, focus cue. The
 * pointer, focus, hide and activation handlers change only the hot flag and ask for a repaint,
 * while the pressed, focused and greyed flags are sampled at the start of each paint. The slot
 * choosers and LineColor read those flags, so their answers fit the button's state only during a
 * paint.
 */
#include "controls/skin_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "controls/focus_cues.h"
#include "controls/line_colors.h"

namespace {

// The system colours the button draws with; the slots never replace them.
QColor SystemColor(const QWidget* widget, QPalette::ColorRole role) {
    // This is the application's palette for the widget's class, not the widget's own, so a palette
    // set on the button changes nothing here. The Active group keeps the colours the same in an
    // inactive window.
    return QApplication::palette(widget).color(QPalette::Active, role);
}

// A one-pixel 3-D rectangle: `first` on the top row and the left column, each one pixel
// short of the far corner; `second` on the right column and the bottom row, both in full.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& first, const QColor& second) {
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (w <= 0 || h <= 0)
        return;
    painter.fillRect(QRect(x, y, w - 1, 1), first);
    painter.fillRect(QRect(x, y, 1, h - 1), first);
    // Drawn last because the runs can meet: in a rectangle one pixel wide both columns coincide
    // and `second` covers `first`.
    painter.fillRect(QRect(x + w - 1, y, 1, h), second);
    painter.fillRect(QRect(x, y + h - 1, w, 1), second);
}

constexpr int kCaptionFlags = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop;

}  // namespace

CSkinButton::CSkinButton(QWidget* parent) : QPushButton(parent) {
    FollowFocusCues();
    ResetSlotColors(false);
    setAutoDefault(true);
    // Without tracking, moves arrive only while a button is held, and a button that lost its hot
    // state under a resting pointer, as on a focus change, would not light up at the next move.
    setMouseTracking(true);
    // A click gives the button the focus before the dialog's own handler runs.
    connect(this, &QAbstractButton::clicked, this, [this] { setFocus(Qt::OtherFocusReason); });
}

int CSkinButton::SetSlotColor(uint8_t slot, COLORREF color, bool repaint) {
    if (slot >= SLOT_COUNT)
        return 3;
    m_slotColors[slot] = color;
    if (repaint)
        update();
    return 0;
}

COLORREF CSkinButton::SlotColor(uint8_t slot) const {
    return slot < SLOT_COUNT ? m_slotColors[slot] : 0;
}

int CSkinButton::ResetSlotColors(bool repaint) {
    const COLORREF face = RefFromColor(SystemColor(this, QPalette::Button));
    const COLORREF text = RefFromColor(SystemColor(this, QPalette::ButtonText));
    for (uint8_t slot = 0; slot < SLOT_COUNT; ++slot)
        m_slotColors[slot] = slot % 2 == 0 ? face : text;
    if (repaint)
        update();
    return 0;
}

void CSkinButton::EndHover() {
    if (!m_bHot)
        return;
    m_bHot = false;
    update();
}

void CSkinButton::EndInterruptedPress() {
    if (isDown())
        setDown(false);
}

void CSkinButton::SetEdge(Edge edge) {
    m_edge = edge;
    update();
}

QRect CSkinButton::ItemRect() const {
    // Must match the rings PaintEdge draws: with a client edge a 100 by 30 button keeps a 96 by 26
    // face.
    const int inset = m_edge == Edge::Client ? 2 : m_edge == Edge::Static ? 1 : 0;
    return rect().adjusted(inset, inset, -inset, -inset);
}

uint8_t CSkinButton::FaceSlot() const {
    return (m_bHot || m_bDown) ? SLOT_HOT_BACK : m_bFocused ? SLOT_FOCUS_BACK : SLOT_NORMAL_BACK;
}

// Focus alone does not change the caption: a focused button at rest pairs the face of slot 4 with
// the text of slot 3, so those two colours must be readable together.
uint8_t CSkinButton::CaptionSlot() const {
    return (m_bHot || m_bDown) ? SLOT_HOT_TEXT : SLOT_NORMAL_TEXT;
}

QColor CSkinButton::LineColor(QPalette::ColorRole role) const {
    const COLORREF themed = RefFromColor(SystemColor(this, role));
    const COLORREF standard =
        RefFromColor(style()->standardPalette().color(QPalette::Active, role));
    // Contrast is measured against the face as it is drawn now, so the same role can give the
    // themed colour at rest and the standard one while hot.
    return ColorFromRef(VisibleLineColor(themed, m_slotColors[FaceSlot()], standard));
}

int CSkinButton::PaintFace(QPainter& painter, const QRect& rect) {
    painter.fillRect(rect, ColorFromRef(m_slotColors[FaceSlot()]));
    return 0;
}

int CSkinButton::PaintFrame(QPainter& painter, const QRect& rect) {
    const QColor highlight = LineColor(QPalette::Light);
    const QColor shadow = LineColor(QPalette::Dark);
    if (m_bDown)
        Draw3dRect(painter, rect, shadow, highlight);
    else
        Draw3dRect(painter, rect, highlight, shadow);
    return 0;
}

void CSkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_bDown = isDown();
    m_bFocused = hasFocus();
    m_bGreyed = !isEnabled();

    PaintEdge(painter);
    const QRect item = ItemRect();
    PaintFace(painter, item);
    // The frame lies on the outermost pixels of the face, so it has to follow the fill, which
    // would cover it.
    if (m_bDown || m_bHot)
        PaintFrame(painter, item);
    PaintCaption(painter, item);
    if (m_bFocused && ShowsFocusCue(this))
        PaintFocusCue(painter, item);
}

void CSkinButton::PaintFocusCue(QPainter& painter, const QRect& itemRect) {
    // Where a focus rectangle goes, 3 pixels inside the face: every other pixel of its
    // border, from its top-left corner on, in the caption's colour.
    const QRect r = itemRect.adjusted(3, 3, -3, -3);
    // The inset takes 6 pixels from each dimension, so a face less than 8 pixels wide or high gets
    // no cue.
    if (r.width() < 2 || r.height() < 2)
        return;
    const QColor color = ColorFromRef(m_slotColors[CaptionSlot()]);
    auto dot = [&](int x, int y) {
        // Counting along both axes keeps the dots alternating round the corner: from a corner at
        // (3, 3), the pixels (3, 3), (5, 3) and (3, 5) are drawn, (4, 3) and (3, 4) are not.
        if ((x - r.left() + y - r.top()) % 2 == 0)
            painter.fillRect(x, y, 1, 1, color);
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        dot(x, r.top());
        dot(x, r.bottom());
    }
    // The corners belong to the rows already drawn, so the columns start one pixel below and stop
    // one above.
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        dot(r.left(), y);
        dot(r.right(), y);
    }
}

void CSkinButton::PaintEdge(QPainter& painter) {
    if (m_edge == Edge::None)
        return;
    Draw3dRect(painter, rect(), LineColor(QPalette::Dark), LineColor(QPalette::Light));
    if (m_edge == Edge::Client)
        Draw3dRect(painter, rect().adjusted(1, 1, -1, -1), LineColor(QPalette::Shadow),
                   LineColor(QPalette::Midlight));
}

void CSkinButton::PaintCaption(QPainter& painter, const QRect& itemRect) {
    const QString caption = text();
    if (caption.isEmpty())
        return;
    QRect k = itemRect;
    if (m_bDown)
        k.translate(1, 1);
    // Copied after the shift, so centring keeps a pressed caption one pixel to the right and down.
    const QRect kc = k;
    // The wrapped text's own size, kept at K's top-left, then centred in the copy; both
    // halvings truncate toward zero.
    const QSize textSize = QFontMetrics(font()).boundingRect(k, kCaptionFlags, caption).size();
    k.setSize(textSize);
    // A 60 by 15 text in a 96 by 26 face moves 18 right and 5 down. A text larger than the face
    // gives a negative difference and overhangs on both sides.
    k.translate((kc.width() - k.width()) / 2, (kc.height() - k.height()) / 2);

    painter.setFont(font());
    if (m_bGreyed) {
        // The light copy goes first, so that the dark one on top stays whole and the light shows
        // only as a rim at its lower right.
        painter.setPen(LineColor(QPalette::Light));
        painter.drawText(k.translated(1, 1), kCaptionFlags, caption);
        painter.setPen(LineColor(QPalette::Dark));
        painter.drawText(k, kCaptionFlags, caption);
        return;
    }
    painter.setPen(ColorFromRef(m_slotColors[CaptionSlot()]));
    painter.drawText(k, kCaptionFlags, caption);
}

// While the left button is held the hot state can end but not begin: a press dragged off the
// button and back in stays unlit until an enter or move event after the release.
void CSkinButton::BecomeHotIfAllowed(bool pointerInside, Qt::MouseButtons held) {
    // A drag that began elsewhere does not light the button up.
    if ((held & Qt::LeftButton) && !m_bHot)
        return;
    if (!pointerInside) {
        EndHover();
        return;
    }
    if (!m_bHot) {
        m_bHot = true;
        update();
    }
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    BecomeHotIfAllowed(rect().contains(event->position().toPoint()),
                       QGuiApplication::mouseButtons());
}

void CSkinButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    EndHover();
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    BecomeHotIfAllowed(rect().contains(event->position().toPoint()), event->buttons());
}

void CSkinButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    EndHover();
}

// Clears the hot state so that a button shown again later does not come back lit with the pointer
// elsewhere.
void CSkinButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    EndHover();
}

void CSkinButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        EndHover();
    // Only when this button itself is disabled, not when its window is.
    if (event->type() == QEvent::EnabledChange && testAttribute(Qt::WA_ForceDisabled)) {
        MoveFocusPastDisabledButton();
        EndHover();
    }
}

// Walks the tab order from this button on and gives the focus to the first enabled, visible widget
// inside the same parent that accepts Tab. If none qualifies, the parent itself is asked to take
// it.
void CSkinButton::MoveFocusPastDisabledButton() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // The focus chain is a ring, so coming back to this button means that every candidate has been
    // tried.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // Visibility is asked relative to the parent, so a sibling still counts while the parent
        // itself is not yet shown.
        if (w != parent && parent->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(parent) &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    parent->setFocus(Qt::TabFocusReason);
}
