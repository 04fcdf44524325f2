/*
 * Draws one line of text on a rounded background and sizes itself to fit. The size hint and the
 * painting build the same StyledText from style(), so what is measured is what is drawn.
 */
#include "features/workspace/kit/pill.h"

#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <cmath>

namespace velmora::workspace {

Pill::Pill(const QString &text, const Look &look, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_look(look)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Pill::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The size hint depends on the text, so the layout has to ask for it again; update() alone
    // would repaint at the old width.
    updateGeometry();
    update();
}

design::TextStyle Pill::style() const
{
    design::TextStyle style;
    style.size = m_look.fontSize;
    style.weight = m_look.weight;
    style.color = m_look.text;
    return style;
}

QSize Pill::sizeHint() const
{
    const design::StyledText text(m_text, style(), 1);
    return QSize(int(std::ceil(text.naturalWidth())) + m_look.padding.left() + m_look.padding.right(),
                 int(std::ceil(style().lineHeight())) + m_look.padding.top() + m_look.padding.bottom());
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1 wide pen is centred on its path, so half a pixel of inset keeps the border inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_look.border.alpha() > 0 ? QPen(m_look.border, 1) : QPen(Qt::NoPen));
    painter.setBrush(m_look.background);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // The extra pixel of width is slack against rounding, so the text still fits its line.
    design::StyledText(m_text, style(), 1)
        .paint(painter, QPointF(m_look.padding.left(), m_look.padding.top()),
               width() - m_look.padding.left() - m_look.padding.right() + 1);
}

} // namespace velmora::workspace
