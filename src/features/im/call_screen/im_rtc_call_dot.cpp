/*
 * Paints a fixed-size round dot that ignores the pointer; setColor() schedules the repaint through
 * which paintEvent() shows the new colour.
 */
#include "features/im/call_screen/im_rtc_call_dot.h"

#include <QPainter>

namespace velmora::im {

RtcCallDot::RtcCallDot(int side, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RtcCallDot::setColor(const QColor &color)
{
    // An unchanged colour costs no repaint, so callers may set it on every state update.
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void RtcCallDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(rect());
}

} // namespace velmora::im
