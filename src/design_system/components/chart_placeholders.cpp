/*
 * Paints fixed sample charts inside a framed panel. The placeholder widget owns one chart painter,
 * draws the panel, moves the origin to the inner chart area and hands over that area's size. The
 * painters keep no state: they scale constant fractions to the size they receive, so a resized
 * widget simply draws the same chart at a new scale. The line and bar widgets differ only in the
 * painter they pass to the base class.
 */
#include "design_system/components/chart_placeholders.h"

#include "design_system/tokens/design_tokens.h"

#include <QPainter>

namespace velmora::design {
namespace {

constexpr qreal kPanelRadius = 8;
constexpr qreal kPanelBorder = 1;
constexpr qreal kPanelPadding = 8;
constexpr qreal kBarRadius = 3;

// Fractions of width and height. Y grows downwards, so a smaller second number is a higher point:
// the line climbs from 0.75 to 0.28.
constexpr QPointF kSampleLine[] = {{0, 0.75}, {0.2, 0.55}, {0.35, 0.62}, {0.52, 0.35},
                                   {0.7, 0.48}, {0.88, 0.2}, {1.0, 0.28}};
constexpr qreal kSampleBars[] = {0.45, 0.82, 0.66, 0.38};

QPen hairline()
{
    QPen pen(QColor::fromRgba(tokens::kHairline));
    // A cosmetic pen keeps its width when the painter is scaled, so hairlines do not thicken.
    pen.setCosmetic(true);
    pen.setWidthF(1);
    return pen;
}

} // namespace

QList<qreal> FinanceMiniLinePainter::gridLineYs(const QSizeF &size)
{
    return {size.height() / 4, size.height() / 2, size.height() * 3 / 4};
}

// On a canvas of 300 by 100 the second sample, 0.2 and 0.55, becomes the point 60, 55.
QList<QPointF> FinanceMiniLinePainter::points(const QSizeF &size)
{
    QList<QPointF> result;
    for (const QPointF &fraction : kSampleLine)
        result.append(QPointF(fraction.x() * size.width(), fraction.y() * size.height()));
    return result;
}

void FinanceMiniLinePainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(hairline());
    for (qreal y : gridLineYs(size))
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    // Drawn after the grid so that the trend lies over the hairlines; round joins and caps soften
    // its corners and ends.
    QPen line(QColor::fromRgba(tokens::kBrandBlue), 2);
    line.setJoinStyle(Qt::RoundJoin);
    line.setCapStyle(Qt::RoundCap);
    painter.setPen(line);
    const QList<QPointF> pts = points(size);
    painter.drawPolyline(pts.constData(), int(pts.size()));
    painter.restore();
}

QList<FinanceMiniBarPainter::Bar> FinanceMiniBarPainter::bars(const QSizeF &size)
{
    // Four bars and five gaps make nine equal parts. At a width of 90 the bars start at 10, 30, 50
    // and 70, and the last ends at 80, leaving the same gap on both sides.
    const qreal unit = size.width() / 9;
    const qreal h = size.height();
    QList<Bar> result;
    for (int i = 0; i < 4; ++i) {
        const qreal left = unit * (2 * i + 1);
        const qreal value = kSampleBars[i];
        // The bar stands on the bottom edge, so its top is the height less its value: 0.45 of 100
        // gives a top of 55 and a height of 45.
        result.append({QRectF(left, 0, unit, h), QRectF(left, h - value * h, unit, value * h)});
    }
    return result;
}

void FinanceMiniBarPainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Bar &bar : bars(size)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(tokens::kBrandBlue));
        painter.drawRoundedRect(bar.bar, kBarRadius, kBarRadius);
        painter.setPen(hairline());
        // The outline is drawn over the finished bar, so it must have no fill; the blue brush
        // would paint the whole track.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bar.track, kBarRadius, kBarRadius);
    }
    painter.restore();
}

void paintChartPanel(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(tokens::kHairline), kPanelBorder));
    painter.setBrush(QColor::fromRgba(tokens::kChartPanel));
    // A pen is centred on its path, so half the border would fall outside the box. Moving the path
    // in by 0.5 keeps the border inside, and the path radius of 7.5 gives an outer radius of 8.
    const qreal half = kPanelBorder / 2;
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), kPanelRadius - half, kPanelRadius - half);
    painter.restore();
}

// Takes ownership of the painter, which must not be null because paintEvent() calls it without a
// check.
FinanceChartPlaceholder::FinanceChartPlaceholder(std::unique_ptr<FinanceChartPainter> painter, QWidget *parent)
    : QWidget(parent)
    , m_painter(std::move(painter))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QRectF FinanceChartPlaceholder::chartRect() const
{
    // Border and padding make 9 on each side, so a widget of 320 by 88 leaves a chart of 302 by
    // 70.
    const qreal inset = kPanelBorder + kPanelPadding;
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

void FinanceChartPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintChartPanel(painter, QRectF(rect()));
    const QRectF chart = chartRect();
    // A widget of 18 or less in either direction has no chart area left; only the panel is drawn.
    if (chart.width() <= 0 || chart.height() <= 0)
        return;
    // Chart painters draw from 0, 0, so the origin must move to the chart area before the call.
    painter.translate(chart.topLeft());
    m_painter->paint(painter, chart.size());
}

FinanceLineChartPlaceholder::FinanceLineChartPlaceholder(QWidget *parent)
    : FinanceChartPlaceholder(std::make_unique<FinanceMiniLinePainter>(), parent)
{
}

FinanceBarChartPlaceholder::FinanceBarChartPlaceholder(QWidget *parent)
    : FinanceChartPlaceholder(std::make_unique<FinanceMiniBarPainter>(), parent)
{
}

} // namespace velmora::design
