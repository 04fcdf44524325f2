/*
 * Paints the candlestick chart and assembles the card around it. A resize computes the geometry
 * and drops the cached picture; the next paint draws a new one through paintChart, and further
 * paints copy it until the size or the pixel ratio changes. The card only lays out its texts,
 * icons and chart, and leaves tap handling to its base class.
 */
#include "features/workspace/home/home_finance_kline_preview.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora::workspace {

// The candle list is held by reference, not copied, so it must outlive the chart; a temporary list
// must not be passed.
FinanceCandlestickChart::FinanceCandlestickChart(const QList<FinanceCandle> &candles, const QColor &gridColor,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_candles(candles)
    , m_grid(gridColor)
{
    setFixedHeight(128);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FinanceCandlestickChart::resizeEvent(QResizeEvent *event)
{
    // size() is already the new size here. At the fixed height of 128 the plot is 116 high, with
    // grid lines at 35, 64 and 93.
    m_geometry = candlestickGeometry(m_candles, size());
    m_cache = QPixmap();
    QWidget::resizeEvent(event);
}

void FinanceCandlestickChart::paintEvent(QPaintEvent *)
{
    if (m_geometry.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // A dropped cache has size 0 by 0 and so fails this test, as does one made for another pixel
    // ratio. At ratio 2 a 320 by 128 chart needs 640 by 256 pixels.
    if (m_cache.size() != size() * ratio) {
        m_cache = QPixmap(size() * ratio);
        // Set before the painter is opened, so that paintChart can draw in the widget's logical
        // coordinates.
        m_cache.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content; the transparent fill also lets the card show through
        // between the candles.
        m_cache.fill(Qt::transparent);
        QPainter chart(&m_cache);
        paintChart(chart);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}

void FinanceCandlestickChart::paintChart(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_grid, 1));
    painter.drawLines(m_geometry.gridLines);
    for (const CandlestickGeometry::Candle &candle : m_geometry.candles) {
        QPen wick(candle.color, 1);
        wick.setCapStyle(Qt::RoundCap);
        painter.setPen(wick);
        painter.drawLine(candle.wick);
        // The body is filled without an outline, which would make it larger than its computed
        // rectangle. Drawn after the wick, it covers the wick's middle part.
        painter.setPen(Qt::NoPen);
        painter.setBrush(candle.color);
        painter.drawRoundedRect(candle.body, 1, 1);
    }
}

namespace {

// A function because the base class needs the complete look before the constructor's body runs.
CardLook previewLook()
{
    CardLook look;
    look.radius = 10;
    look.padding = QMargins(16, 16, 16, 16);
    look.border = design::withAlpha(design::currentTheme().colors.outline, 0.22);
    return look;
}

} // namespace

HomeFinanceKlinePreview::HomeFinanceKlinePreview(TranslatedTexts &texts, std::function<void()> onTap, QWidget *parent)
    : WorkspaceCard(previewLook(), std::move(onTap), parent)
{
    const design::AppTheme &theme = design::currentTheme();
    const QColor accent = QColor::fromRgba(design::tokens::kBrandBlue);
    const QColor grey = design::onSurfaceVariant();

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(texts.label({QStringLiteral("K 线行情预览"), QStringLiteral("Candlestick preview")},
                                  theme.text.titleMedium.withWeight(700).withColor(theme.colors.onSurface), this));
    titles->addWidget(texts.label({QStringLiteral("沪深300 · 日线演示"), QStringLiteral("CSI 300 · daily demo")},
                                  theme.text.bodySmall.withWeight(600).withColor(accent), this));
    heading->addLayout(titles, 1);
    heading->addWidget(new design::IconView(design::Icon::showChart, design::withAlpha(grey, 0.65), 22, this), 0,
                       Qt::AlignTop);
    contentLayout()->addLayout(heading);
    contentLayout()->addSpacing(4);
    contentLayout()->addWidget(texts.label(
        {QStringLiteral("本地模拟 OHLC，非交易所实时数据"), QStringLiteral("Simulated OHLC — not live market data")},
        theme.text.bodySmall.withColor(grey), this));
    contentLayout()->addSpacing(12);
    // The shared list lasts until the process ends, which satisfies the chart's need for a list
    // that outlives it.
    m_chart = new FinanceCandlestickChart(sharedDemoFinanceCandles(), design::withAlpha(theme.colors.outline, 0.14), this);
    m_chart->setObjectName(QStringLiteral("homeKlineChart"));
    contentLayout()->addWidget(m_chart);
    contentLayout()->addSpacing(6);

    auto *link = new QHBoxLayout;
    link->setSpacing(2);
    // The leading stretch moves the link text and its chevron to the right edge.
    link->addStretch(1);
    link->addWidget(texts.label({QStringLiteral("进入 AI 金融仪表盘"), QStringLiteral("Open finance dashboard")},
                                theme.text.labelMedium.withWeight(600).withColor(accent), this),
                    0, Qt::AlignVCenter);
    link->addWidget(new design::IconView(design::Icon::chevronRight, design::withAlpha(accent, 0.85), 18, this), 0,
                    Qt::AlignVCenter);
    contentLayout()->addLayout(link);
}

} // namespace velmora::workspace
