/*
 * Draws a rotating arc whose shape depends only on a frame number, which a 16 ms timer advances
 * between the widget's show and hide events.
 */
#include "design_system/components/spinner.h"

#include "design_system/theme/app_theme.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace velmora::design {

void paintSpinnerFrame(QPainter &painter, const QRectF &box, const QColor &color, qreal strokeWidth, int frame)
{
    // The arc turns once every 60 frames while its length breathes between 30 and 270 degrees.
    const qreal phase = (frame % 90) / 90.0;
    // The cosine makes the length ease in and out over 90 frames: frame 0 gives 30 degrees, and
    // frame 45 has phase 0.5 and gives 30 + 240 = 270.
    const qreal sweep = 30 + 240 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const qreal start = std::fmod(frame * 6.0 + phase * 120, 360.0);
    // Half the stroke falls outside the arc's path, so the side shrinks by one stroke width to
    // stay in the box.
    const qreal side = std::min(box.width(), box.height()) - strokeWidth;
    const QRectF arc(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt takes sixteenths of a degree and counts counter-clockwise, so the minus signs turn the
    // arc clockwise.
    painter.drawArc(arc, int(-start * 16), int(-sweep * 16));
    painter.restore();
}

Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_frame;
        update();
    });
}

void Spinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Spinner::setStrokeWidth(qreal width)
{
    m_strokeWidth = width;
    update();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSpinnerFrame(painter, QRectF(rect()), m_color.isValid() ? m_color : currentTheme().colors.primary,
                      m_strokeWidth, m_frame);
}

void Spinner::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace velmora::design
