/*
 * Paints a round icon button from a few stored values and turns hover, focus and press into a
 * translucent halo. The setters store a value and schedule a repaint; those that change the outer
 * size also call updateGeometry so that a layout asks sizeHint again. sizeHint and paintEvent take
 * the same margin from shadowRoom, so the circle keeps the box size when the widget has its hinted
 * size.
 */
#include "design_system/components/icon_button.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/keyboard.h"
#include "design_system/utils/painting.h"

#include <QPainter>

#include <cmath>

namespace velmora::design {
namespace {

// Room around the circle for the shadows of a raised button.
int shadowRoom(qreal elevation) { return elevation > 0 ? int(std::ceil(elevation * 2)) : 0; }

} // namespace

IconButton::IconButton(Icon glyph, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    // Tab alone gives focus, so a mouse click leaves no focus halo behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setGlyph(Icon glyph)
{
    m_glyph = glyph;
    update();
}

void IconButton::setGlyphColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::setGlyphSize(int pixels)
{
    m_glyphSize = pixels;
    update();
}

void IconButton::setBoxSize(int side)
{
    m_boxSize = side;
    updateGeometry();
    update();
}

void IconButton::setBackground(const QColor &fill, qreal elevation)
{
    m_fill = fill;
    m_elevation = elevation;
    updateGeometry();
    update();
}

QSize IconButton::sizeHint() const
{
    // A box of 40 with an elevation of 3 has 6 pixels of room on each side, so the hint is 52 by
    // 52.
    const int side = m_boxSize + 2 * shadowRoom(m_elevation);
    return QSize(side, side);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height()) - 2 * shadowRoom(m_elevation);
    const QRectF circle(QPointF((width() - side) / 2.0, (height() - side) / 2.0), QSizeF(side, side));
    const qreal radius = side / 2.0;
    if (m_fill.alpha() > 0) {
        if (isEnabled()) {
            for (const BoxShadow &shadow : elevationShadows(m_elevation, currentTheme().shadowColor))
                paintBoxShadow(painter, circle, radius, shadow);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawEllipse(circle);
    }
    QColor glyph = m_color;
    if (!isEnabled())
        glyph.setAlphaF(0.38);
    // Drawn over the fill but under the glyph. A press takes precedence over hover and focus, and
    // a disabled button shows no halo even while m_hovered is still set.
    if (isEnabled() && (isDown() || m_hovered || hasFocus())) {
        QColor halo = m_color;
        halo.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(circle);
    }
    paintIcon(painter, circle, m_glyph, glyph, m_glyphSize);
}

void IconButton::keyPressEvent(QKeyEvent *event)
{
    // The base class sees only the keys that clickOnEnter declines, among them Space, which
    // QAbstractButton handles itself.
    if (!clickOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

void IconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace velmora::design
