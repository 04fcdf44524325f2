/*
 * Draws a line of text centred between two hairlines. The size hints and the painting build the
 * same styled text from dividerText(), so the measured and the painted text agree.
 */
#include "design_system/components/or_divider.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <cmath>

namespace velmora::design {
namespace {

constexpr int kTextPadding = 12;
constexpr int kDividerHeight = 16;

StyledText dividerText(const QString &text)
{
    return StyledText(text, currentTheme().text.bodySmall.withColor(QColor::fromRgba(tokens::kSignInGrey)), 1);
}

} // namespace

OrDivider::OrDivider(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OrDivider::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

// Asks for room for the text, its padding and 24 of line on each side; the minimum size drops the
// lines but keeps the height.
QSize OrDivider::sizeHint() const
{
    const StyledText text = dividerText(m_text);
    const int height = std::max(kDividerHeight, int(std::ceil(text.style().lineHeight())));
    return QSize(int(text.naturalWidth()) + 2 * kTextPadding + 2 * 24, height);
}

QSize OrDivider::minimumSizeHint() const
{
    return QSize(int(dividerText(m_text).naturalWidth()) + 2 * kTextPadding, sizeHint().height());
}

void OrDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const StyledText text = dividerText(m_text);
    const qreal textWidth = std::min<qreal>(text.naturalWidth(), std::max(0, width() - 2 * kTextPadding));
    // At a width of 300 with text 36 wide, each line gets (300 - 36 - 24) / 2 = 120, and the text
    // starts at 132. In a narrow widget the lines shrink to nothing first.
    const qreal line = std::max<qreal>(0, (width() - textWidth - 2 * kTextPadding) / 2);
    // A whole-pixel position keeps the 1 px line from blurring over two rows.
    const qreal y = std::floor(height() / 2.0);
    painter.fillRect(QRectF(0, y, line, 1), QColor::fromRgba(tokens::kSignInBorder));
    painter.fillRect(QRectF(width() - line, y, line, 1), QColor::fromRgba(tokens::kSignInBorder));
    const qreal textTop = (height() - text.style().lineHeight()) / 2;
    text.paint(painter, QPointF(line + kTextPadding, textTop), textWidth + 1);
}

} // namespace velmora::design
