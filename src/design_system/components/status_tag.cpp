/*
 * Paints a one-line label in a rounded, bordered box whose colours follow from its variant.
 * sizeHint() and paintEvent() share the same text style and padding constants, so the measured
 * size fits what is drawn. Colours are looked up at each paint, so neutral takes the theme of that
 * moment.
 */
#include "design_system/components/status_tag.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <cmath>

namespace velmora::design {
namespace {

constexpr int kTagPaddingH = 10;
constexpr int kTagPaddingV = 2;
constexpr int kBorder = 1;

TextStyle labelStyle(const QColor &color)
{
    return currentTheme().text.labelMedium.withWeight(700).withLetterSpacing(0.4).withColor(color);
}

} // namespace

StatusTagColors statusTagColors(StatusTagVariant variant)
{
    auto make = [](QColor background, QColor text) {
        QColor border = text;
        border.setAlphaF(0.15);
        return StatusTagColors{background, text, border};
    };
    switch (variant) {
    case StatusTagVariant::success:
        // This constructor ignores the alpha byte and gives an opaque colour, whereas fromRgba()
        // below keeps it.
        return make(QColor(0xFFDCFCE7), QColor(0xFF166534));
    case StatusTagVariant::warning:
        return make(QColor(0xFFFEF3C7), QColor(0xFF92400E));
    case StatusTagVariant::danger:
        return make(QColor(0xFFFEE2E2), QColor(0xFF991B1B));
    case StatusTagVariant::neutral: {
        const ColorScheme &colors = currentTheme().colors;
        return make(QColor(0xFFF3F4F6), colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface);
    }
    case StatusTagVariant::info:
        return make(QColor::fromRgba(tokens::kPaleBlue), QColor::fromRgba(tokens::kBrandBlue));
    }
    return {};
}

StatusTag::StatusTag(const QString &label, StatusTagVariant variant, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_variant(variant)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusTag::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    // The size policy is fixed, so a layout goes by the size hint and must be told that it
    // changed.
    updateGeometry();
    update();
}

QSize StatusTag::sizeHint() const
{
    // The colour does not affect the measurement, so a placeholder serves here.
    const TextStyle style = labelStyle(Qt::black);
    const int width = int(StyledText(m_label, style, 1).naturalWidth()) + 2 * (kTagPaddingH + kBorder);
    const int height = int(std::ceil(style.lineHeight())) + 2 * (kTagPaddingV + kBorder);
    return QSize(width, height);
}

void StatusTag::paintEvent(QPaintEvent *)
{
    const StatusTagColors colors = statusTagColors(m_variant);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel border on the outermost pixels, so it is neither
    // clipped nor blurred along the straight edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.border, kBorder));
    painter.setBrush(colors.background);
    painter.drawRoundedRect(box, tokens::kRadiusStatusTag, tokens::kRadiusStatusTag);
    const TextStyle style = labelStyle(colors.text);
    const int inset = kTagPaddingH + kBorder;
    // The extra 1 makes up for the fraction sizeHint() cuts off: a text 40.6 wide gives a tag 40 +
    // 22 = 62 wide, and here 62 - 22 + 1 = 41 still holds it.
    StyledText(m_label, style, 1).paint(painter, QPointF(inset, kTagPaddingV + kBorder), width() - 2 * inset + 1);
}

} // namespace velmora::design
