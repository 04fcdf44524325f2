/*
 * Paints a one-pixel line across a strip of fixed height, in a colour picked from the current
 * theme at each paint.
 */
#include "features/workspace/kit/hairline_divider.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QPainter>

namespace velmora::workspace {

HairlineDivider::HairlineDivider(int height, QWidget *parent)
    : QWidget(parent)
{
    // A height of 0 or less becomes 1, so there is room for the line.
    setFixedHeight(std::max(1, height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HairlineDivider::paintEvent(QPaintEvent *)
{
    const bool dark = design::currentTheme().isDark();
    QPainter painter(this);
    // A strip 9 high has its line at row 4.
    painter.fillRect(QRect(0, height() / 2, width(), 1),
                     QColor::fromRgba(dark ? design::tokens::kSlate700 : design::tokens::kHairline));
}

} // namespace velmora::workspace
