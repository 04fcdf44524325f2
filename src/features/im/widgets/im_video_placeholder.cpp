/*
 * Paints a dark rounded box with a camera icon and a play chip in place of a video. Its size
 * depends only on the offered width and the screen height, so binding changes the icon colour and
 * repaints without asking for a new layout.
 */
#include "features/im/widgets/im_video_placeholder.h"

#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"

#include <QPainter>

#include <cmath>

namespace velmora::im {

ImVideoPlaceholder::ImVideoPlaceholder(QWidget *parent)
    : ImBubbleBody(parent)
{
    setTappable(true);
}

void ImVideoPlaceholder::bind(const ImChatRow &, const ImBodyLook &look)
{
    m_iconColor = design::withAlpha(look.bodyColor, 0.85);
    update();
}

QSize ImVideoPlaceholder::sizeForMaxWidth(int maxWidth) const
{
    // A width of 255 gives 143 after rounding, if the screen's share allows it; a width of 160
    // gives 90, which is raised to 112. The minimum is applied last, so it wins over the screen
    // limit.
    const qreal height = std::min(maxWidth * 9.0 / 16.0, screenHeight() * kMaxHeightShare);
    return QSize(maxWidth, std::max(kMinHeight, int(std::lround(height))));
}

void ImVideoPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::withAlpha(Qt::black, 0.35));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    design::paintIcon(painter, QRectF(rect()), design::Icon::videocam, m_iconColor, 40);

    const QString label = QStringLiteral("点击播放");
    QFont font = design::TextStyle{}.withSize(12).withWeight(600).font();
    const QFontMetricsF metrics(font);
    const qreal chipHeight = std::ceil(metrics.height()) + 8;
    // Left padding, icon, gap, label and right padding; the icon and text rectangles below repeat
    // these numbers and must change with them.
    const qreal chipWidth = 8 + 16 + 4 + metrics.horizontalAdvance(label) + 10;
    const QRectF chip((width() - chipWidth) / 2, height() - 8 - chipHeight, chipWidth, chipHeight);
    painter.setBrush(design::withAlpha(Qt::black, 0.45));
    painter.drawRoundedRect(chip, chipHeight / 2, chipHeight / 2);
    design::paintIcon(painter, QRectF(chip.left() + 8, chip.top(), 16, chip.height()), design::Icon::playArrow, Qt::white, 16);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(chip.adjusted(8 + 16 + 4, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace velmora::im
