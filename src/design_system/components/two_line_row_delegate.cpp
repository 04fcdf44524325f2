/*
 * Paints list rows straight from model data, without a widget per row. paint() lays down the
 * background, the hover wash and the hairline, then two text lines centred as one block.
 * sizeHint() returns the same size for every index without reading the model.
 */
#include "design_system/components/two_line_row_delegate.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>

namespace velmora::design {

void TwoLineRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppTheme &theme = currentTheme();
    const QRect row = option.rect;
    painter->fillRect(row, theme.colors.surface);
    if (option.state & QStyle::State_MouseOver) {
        QColor wash = theme.colors.onSurface;
        wash.setAlphaF(0.04);
        painter->fillRect(row, wash);
    }
    // QRect::bottom() is the last pixel line inside the row, so the next row does not paint over
    // the hairline.
    painter->fillRect(QRect(row.left() + 16, row.bottom(), row.width() - 16, 1), QColor::fromRgba(tokens::kHairline));
    const int textWidth = row.width() - 32;
    const StyledText title(index.data(Qt::DisplayRole).toString(), theme.text.titleSmall, 1);
    const StyledText subtitle(index.data(SubtitleRole).toString(),
                              theme.text.bodySmall.withColor(theme.colors.onSurfaceVariant), 1);
    // Both line heights and a gap of 4: with heights of 20 and 16 in a row 64 high, the block is
    // 40 and starts 12 below the row's top.
    const qreal block = theme.text.titleSmall.lineHeight() + 4 + theme.text.bodySmall.lineHeight();
    const qreal top = row.top() + (row.height() - block) / 2;
    title.paint(*painter, QPointF(row.left() + 16, top), textWidth);
    subtitle.paint(*painter, QPointF(row.left() + 16, top + theme.text.titleSmall.lineHeight() + 4), textWidth);
}

QSize TwoLineRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(200, kRowHeight);
}

} // namespace velmora::design
