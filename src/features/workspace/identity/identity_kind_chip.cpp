/*
 * Paints a selectable tile, an icon above one line of centred text, and derives its size hints
 * from the same constants, so a change to them moves both. Selection is a flag of its own,
 * separate from the checked state of QAbstractButton, which supplies the click handling;
 * paintEvent reads the flag to choose ink, border and fill.
 */
#include "features/workspace/identity/identity_kind_chip.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <cmath>

namespace velmora::workspace {
namespace {

constexpr int kPadding = 16;
constexpr int kIconSize = 24;
constexpr int kGap = 8;
constexpr QRgb kUnselectedBorder = design::tokens::kSignInBorder;

design::TextStyle labelStyle(const QColor &color)
{
    return design::currentTheme().text.titleSmall.withWeight(600).withColor(color);
}

} // namespace

IdentityKindChip::IdentityKindChip(design::Icon icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void IdentityKindChip::setSelectedKind(bool selected)
{
    // An unchanged value returns early and causes no repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// Fractions are rounded up so the text is not clipped. With a line height of 20 the hint is 32 +
// 24 + 8 + 20 = 84 high. The colour passed in has no effect on the measurement.
QSize IdentityKindChip::sizeHint() const
{
    const design::StyledText label(text(), labelStyle(Qt::black), 1);
    return QSize(int(std::ceil(label.naturalWidth())) + 2 * kPadding,
                 2 * kPadding + kIconSize + kGap + int(std::ceil(label.style().lineHeight())));
}

QSize IdentityKindChip::minimumSizeHint() const { return QSize(2 * kPadding, sizeHint().height()); }

void IdentityKindChip::paintEvent(QPaintEvent *)
{
    const QColor blue = QColor::fromRgba(design::tokens::kBrandBlue);
    const QColor ink = m_selected ? blue : QColor::fromRgba(design::tokens::kCaption);
    const qreal border = m_selected ? 2 : 1;
    QColor fill = blue;
    fill.setAlphaF(0.06);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_selected ? blue : QColor::fromRgba(kUnselectedBorder), border));
    painter.setBrush(m_selected ? fill : QColor(Qt::white));
    // The pen is centred on the outline, so the box moves in by half the border: 1 pixel for the
    // selected width of 2, 0.5 for the width of 1. Otherwise the widget's edge would cut off the
    // outer half.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.drawRoundedRect(box, 12, 12);
    design::paintIcon(painter, QRectF((width() - kIconSize) / 2.0, kPadding, kIconSize, kIconSize), m_icon, ink, kIconSize);
    design::StyledText(text(), labelStyle(ink), 1, Qt::AlignHCenter)
        .paint(painter, QPointF(kPadding, kPadding + kIconSize + kGap), width() - 2 * kPadding);
}

} // namespace velmora::workspace
