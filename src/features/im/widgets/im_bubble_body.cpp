/*
 * Supplies what message bodies share: the look for a side and bubble, the height used for size
 * rules, and tap detection. A tap is a left press followed by a release inside the body, with
 * m_pressed carrying the press between the two events.
 */
#include "features/im/widgets/im_bubble_body.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/painting.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace velmora::im {

ImBodyLook imBodyLook(bool mine, bool inBubble, bool italic)
{
    ImBodyLook look;
    look.mine = mine;
    look.inBubble = inBubble;
    look.bodyColor = mine ? (inBubble ? QColor(Qt::white) : QColor(colors::kAccent)) : QColor(colors::kInk);
    look.body = design::currentTheme().text.bodyMedium.withHeight(1.35).withColor(look.bodyColor).withItalic(italic);
    look.secondary = look.inOwnBubble() ? design::withAlpha(Qt::white, 0.75) : QColor(colors::kMuted);
    return look;
}

ImBubbleBody::ImBubbleBody(QWidget *parent)
    : QWidget(parent)
{
}

int ImBubbleBody::screenHeight() const
{
    // A body that is itself the top window would measure its own height, so it falls through to
    // the screen, and to 736 when there is none.
    if (const QWidget *top = window(); top && top != this && top->height() > 0)
        return top->height();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 736;
}

void ImBubbleBody::setTappable(bool tappable)
{
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ImBubbleBody::mousePressEvent(QMouseEvent *event)
{
    if (!m_tappable || event->button() != Qt::LeftButton) {
        // Ignoring the event passes it on to the parent widget.
        event->ignore();
        return;
    }
    m_pressed = true;
}

void ImBubbleBody::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt delivers the release here even when the pointer has left the body, so the position
    // decides; dragging out cancels the tap.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!m_tappable) {
        event->ignore();
        return;
    }
    if (tap)
        Q_EMIT tapped();
}

} // namespace velmora::im
