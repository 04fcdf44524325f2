// Finance blocks and the sample chart placeholders.

#include "design_system/components/chart_placeholders.h"
#include "design_system/components/finance_blocks.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmora::design;

namespace {

// Fully opaque: QImage::pixel() returns the alpha along with the colour, so the leading FF has to
// stay for the exact comparisons below to match.
constexpr QRgb kPanel = 0xFFF8FAFC;

// Checks each coordinate on its own with an absolute tolerance of 1e-9, since positions worked out
// as fractions of a size need not come out bit for bit equal.
void expectNear(const QPointF &got, const QPointF &want, const char *what)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
}

// A range and not an exact value, because antialiased edges blend the drawn colour with what lies
// behind it. The panel colour stays outside: its blue of 252 passes, but its red of 248 does not.
bool isBrandBlue(const QColor &c) { return c.blue() > 200 && c.red() < 120 && c.green() < 160; }

TEST(FinanceKpiDeltaRowTest, OnlyAChangeBeginningWithPlusIsGreen)
{
    // The first character decides: a bare "+" is green without any number, while "0" and the empty
    // string fall on the red side together with a negative change.
    const std::pair<const char *, QRgb> cases[] = {
        {"+0.2%", 0xFF388E3C}, {"+", 0xFF388E3C}, {"+12", 0xFF388E3C},
        {"-0.3", 0xFFD32F2F},  {"0", 0xFFD32F2F}, {"", 0xFFD32F2F},
        {" +1", 0xFFD32F2F},   {"＋1", 0xFFD32F2F}, // a leading space or a full-width plus is not "+"
    };
    for (auto [change, colour] : cases) {
        FinanceKpiDeltaRow row(QStringLiteral("毛利率"), QStringLiteral("32%"), QString::fromUtf8(change));
        EXPECT_EQ(row.changeLabel()->style().color, QColor::fromRgba(colour)) << change;
        EXPECT_EQ(row.changeLabel()->style().weight, 700) << change;
    }
}

TEST(FinanceSectionCardTest, WithoutATrailingViewTheTitleTakesTheWholeWidth)
{
    auto *content = new QWidget;
    content->setFixedHeight(40);
    FinanceSectionCard card(QStringLiteral("核心指标"), content);
    card.resize(382, card.sizeHint().height());
    card.show();
    // Runs the layout at once, so the geometries read below are settled without waiting for the
    // event loop.
    card.layout()->activate();
    const QRectF box = card.boxRect();
    const QRect title = card.titleLabel()->geometry();
    EXPECT_EQ(title.left(), int(box.left()) + 12);
    // QRect::right() and bottom() name the last pixel inside the rectangle, hence the + 1 to reach
    // the edge. QRectF, which boxRect() returns, gives the true edge and needs none.
    EXPECT_EQ(title.right() + 1, int(box.right()) - 12) << "the title spans the card's inner width";
    EXPECT_EQ(content->geometry().top(), title.bottom() + 1 + 10) << "10 between title and content";
    EXPECT_EQ(card.height() - int(box.bottom()), 10) << "10 of space below the card";
    EXPECT_EQ(card.titleLabel()->style().weight, 700);

    auto *trailing = new QWidget;
    trailing->setFixedSize(40, 20);
    FinanceSectionCard withTrailing(QStringLiteral("核心指标"), new QWidget, trailing);
    withTrailing.resize(382, withTrailing.sizeHint().height());
    withTrailing.show();
    withTrailing.layout()->activate();
    EXPECT_EQ(trailing->geometry().right() + 1, int(withTrailing.boxRect().right()) - 12);
    EXPECT_LE(withTrailing.titleLabel()->geometry().right(), trailing->geometry().left());
}

TEST(FinanceMetricTileTest, KeepsItsWidthAndWrapsALongValue)
{
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    auto *shortTile = new FinanceMetricTile(QStringLiteral("本月回款"), QStringLiteral("¥ 12"));
    auto *longTile = new FinanceMetricTile(QStringLiteral("应收账款"),
                                           QStringLiteral("¥ 9,876,543,210,123.45 含逾期 12 笔合计 3,200,000"));
    // Top alignment leaves each tile at its own height. Without it the row would stretch both to
    // the same height and the last comparison could not tell them apart.
    row->addWidget(shortTile, 0, Qt::AlignTop);
    row->addWidget(longTile, 0, Qt::AlignTop);
    host.resize(600, 300);
    host.show();
    row->activate();
    EXPECT_EQ(shortTile->width(), 156);
    EXPECT_EQ(longTile->width(), 156);
    const qreal line = longTile->valueLabel()->style().lineHeight();
    // The 1 taken off allows for a fractional line height being rounded to a whole widget height.
    EXPECT_GE(longTile->valueLabel()->height(), 2 * line - 1) << "the long value wraps";
    EXPECT_FALSE(longTile->valueLabel()->isCut()) << "and shows in full";
    EXPECT_GT(longTile->height(), shortTile->height());
}

TEST(FinanceRiskRowTest, TheActionCallsBackAndIsInertWithoutACallback)
{
    int calls = 0;
    FinanceRiskRow row({QStringLiteral("高"), QStringLiteral("逾期"), QColor(0xFFEF4444), QStringLiteral("处理"),
                        [&] { ++calls; }});
    row.actionButton()->click();
    EXPECT_EQ(calls, 1);
    // The empty braces at the end leave the callback unset, and that alone disables the button.
    FinanceRiskRow inert({QStringLiteral("低"), QStringLiteral("待核验"), QColor(0xFF10B981), QStringLiteral("查看"), {}});
    EXPECT_FALSE(inert.actionButton()->isEnabled());
}

TEST(FinanceChartTest, MiniLineStartsAndEndsAtTheSamplePointsOverThreeGridLines)
{
    const QSizeF size(300, 70);
    const QList<qreal> grid = FinanceMiniLinePainter::gridLineYs(size);
    // The sizes are asserted first so that the indexing below cannot run past the end of a list
    // that came out too short.
    ASSERT_EQ(grid.size(), 3);
    EXPECT_DOUBLE_EQ(grid[0], 17.5);
    EXPECT_DOUBLE_EQ(grid[1], 35);
    EXPECT_DOUBLE_EQ(grid[2], 52.5);
    const QList<QPointF> points = FinanceMiniLinePainter::points(size);
    ASSERT_EQ(points.size(), 7);
    expectNear(points.first(), {0, 52.5}, "start");
    expectNear(points.last(), {300, 19.6}, "end");
    // The points scale with the size: 156 of 300 is 0.52 of the width, and 24.5 of 70 is 0.35 of
    // the height.
    expectNear(points[3], {156, 24.5}, "the fourth point");
}

// Four bars and five gaps share the width as nine equal units. At 270 a unit is 30, so the bars
// start at 30, 90, 150 and 210, and a height of 100 lets the bar heights read as percentages.
TEST(FinanceChartTest, MiniBarsAlternateWithGapsAndTheSecondIsTallest)
{
    const QSizeF size(270, 100);
    const auto bars = FinanceMiniBarPainter::bars(size);
    ASSERT_EQ(bars.size(), 4);
    const qreal heights[] = {45, 82, 66, 38};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(bars[i].bar.left(), 30.0 * (2 * i + 1)) << i;
        EXPECT_DOUBLE_EQ(bars[i].bar.width(), 30) << i;
        EXPECT_NEAR(bars[i].bar.height(), heights[i], 1e-9) << i;
        EXPECT_DOUBLE_EQ(bars[i].bar.bottom(), 100) << "bars stand on the bottom";
        EXPECT_EQ(bars[i].track, QRectF(30.0 * (2 * i + 1), 0, 30, 100)) << "a full-height track around every bar";
    }
    EXPECT_DOUBLE_EQ(bars[3].bar.right(), 240) << "one unit of gap on the right as on the left";
}

// The placeholders draw inside a pale panel: 1 of border and 8 of padding on every side.
TEST(FinanceChartTest, LinePlaceholderDrawsTheSampleInsideItsPanel)
{
    FinanceLineChartPlaceholder chart;
    chart.resize(318, 88);
    // 318 by 88 less 9 on each side leaves 300 by 70, the size used in the mini line test, so its
    // points hold here once 9 is added to both coordinates.
    EXPECT_EQ(chart.chartRect(), QRectF(9, 9, 300, 70));
    const QImage image = chart.grab().toImage();
    EXPECT_EQ(image.pixel(159, 3), kPanel) << "panel colour inside the border";
    EXPECT_EQ(image.pixel(159, 0), 0xFFE5E7EBu) << "hairline border";
    // The polyline passes (9 + 156, 9 + 24.5) and runs from (9, 61.5) to (309, 28.6).
    EXPECT_TRUE(isBrandBlue(image.pixelColor(165, 33)));
    // Both ends are probed one pixel inside the chart, at x 10 and 308, because the line starts at
    // 9 and stops at 309.
    EXPECT_TRUE(isBrandBlue(image.pixelColor(10, 61)));
    EXPECT_TRUE(isBrandBlue(image.pixelColor(308, 28)));
    // A grid line at 9 + 17.5 where the line is far away; none halfway between grid lines.
    EXPECT_LT(image.pixelColor(30, 26).lightness(), QColor(kPanel).lightness());
    // Row 18 lies about midway between the chart's top at 9 and the first grid line at 26.5.
    EXPECT_EQ(image.pixel(30, 18), kPanel);
}

TEST(FinanceChartTest, BarPlaceholderFillsTheSampleBarsUpFromTheBottom)
{
    FinanceBarChartPlaceholder chart;
    chart.resize(288, 118); // a 270 by 100 chart area
    const QImage image = chart.grab().toImage();
    // Takes chart coordinates and adds the 9 of border and padding, so the probes below can use
    // the same numbers as the bar geometry. Fractions are cut off to reach a whole pixel.
    auto at = [&](qreal x, qreal y) { return image.pixelColor(int(9 + x), int(9 + y)); };
    // Bar 2 (index 1) spans x 90..120 and rises to 82% of the height: y from 18 to 100.
    EXPECT_TRUE(isBrandBlue(at(105, 25)));
    EXPECT_FALSE(isBrandBlue(at(105, 14))) << "above the bar, inside its track";
    // Bar 1 rises to 45%: y from 55.
    EXPECT_TRUE(isBrandBlue(at(45, 60)));
    EXPECT_FALSE(isBrandBlue(at(45, 50)));
    // Bar 1 ends at x 60 and bar 2 starts at 90, so 75 is the middle of the gap, where neither a
    // bar nor a track covers the panel.
    EXPECT_EQ(at(75, 50).rgba(), kPanel) << "the gap between bars 1 and 2";
}

TEST(FinanceSparklineCardTest, DrawsThePainterBelowTheLabelAcrossTheWidth)
{
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto *card = new FinanceSparklineCard(QStringLiteral("Intraday trend"), 88, std::make_shared<FinanceMiniLinePainter>());
    column->addWidget(card);
    // The stretch takes the height left over in the 200 high host, so the card is not asked to
    // fill it.
    column->addStretch();
    host.resize(382, 200);
    host.show();
    column->activate();
    EXPECT_EQ(card->size(), QSize(382, 88));
    const QRectF chart = card->chartRect();
    EXPECT_EQ(chart.left(), 9);
    EXPECT_EQ(chart.right(), 382 - 9);
    EXPECT_EQ(chart.bottom(), 88 - 9);
    // The chart starts under the inset of 9, one label line and a gap of 4. The line height comes
    // from the current theme and may be fractional, hence the tolerance.
    EXPECT_NEAR(chart.top(), 9 + currentTheme().text.labelSmall.lineHeight() + 4, 1e-9);
}

} // namespace
