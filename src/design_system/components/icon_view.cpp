/*
 * Draws one glyph centred over an optional background, in a square whose side is the larger of the
 * glyph size and the background box.
 */
#include "design_system/components/icon_view.h"

#include <QPainter>

namespace velmora::design {

IconView::IconView(Icon icon, const QColor &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconView::setBackground(const QColor &background, int boxSize, qreal radius)
{
    m_background = background;
    m_boxSize = boxSize;
    m_radius = radius;
    updateGeometry();
    update();
}

QSize IconView::sizeHint() const
{
    // A small box cannot shrink the view below its glyph: size 24 gives 24 with the initial box of
    // 0, and 40 with a box of 40.
    const int side = std::max(m_size, m_boxSize);
    return QSize(side, side);
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::max(m_size, m_boxSize);
    const QRectF box(QPointF((width() - side) / 2.0, (height() - side) / 2.0), QSizeF(side, side));
    if (m_background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        // Any negative radius draws the circle, not just -1.
        if (m_radius < 0)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, m_radius, m_radius);
    }
    paintIcon(painter, box, m_icon, m_color, m_size);
}

} // namespace velmora::design
