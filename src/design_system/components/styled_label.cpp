/*
 * Lays out and paints a label whose height follows its width. Nothing is cached: size queries, the
 * cut test and painting each build a StyledText from the current text, style and line limit, so
 * they agree only as long as they are given the same values. The setters that can change the size
 * also call updateGeometry(), so the parent layout asks for the size again.
 */
#include "design_system/components/styled_label.h"

#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <cmath>

namespace velmora::design {

StyledLabel::StyledLabel(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StyledLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void StyledLabel::setStyle(const TextStyle &style)
{
    m_style = style;
    updateGeometry();
    update();
}

void StyledLabel::setMaxLines(int lines)
{
    m_maxLines = lines;
    updateGeometry();
    update();
}

void StyledLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // Alignment moves the text within the widget but leaves its size alone, so a repaint is
    // enough.
    update();
}

bool StyledLabel::isCut() const { return StyledText(m_text, m_style, m_maxLines).isCut(width()); }

QSize StyledLabel::sizeHint() const
{
    const StyledText text(m_text, m_style, m_maxLines);
    const int width = int(text.naturalWidth());
    return QSize(width, int(text.sizeForWidth(std::max(width, 1)).height()));
}

QSize StyledLabel::minimumSizeHint() const { return QSize(0, int(std::ceil(m_style.lineHeight()))); }

int StyledLabel::heightForWidth(int width) const
{
    return int(StyledText(m_text, m_style, m_maxLines).sizeForWidth(width).height());
}

void StyledLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const StyledText text(m_text, m_style, m_maxLines, m_alignment);
    const qreal textHeight = text.sizeForWidth(width()).height();
    // Stays 0 without a vertical flag. For text 20 high in a widget 50 high, centring gives 15 and
    // bottom alignment 30.
    qreal top = 0;
    if (m_alignment & Qt::AlignVCenter)
        top = (height() - textHeight) / 2;
    else if (m_alignment & Qt::AlignBottom)
        top = height() - textHeight;
    text.paint(painter, QPointF(0, top), width());
}

} // namespace velmora::design
