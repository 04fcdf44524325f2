#pragma once

#include "features/workspace/home/finance_candles.h"
#include "features/workspace/kit/workspace_card.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace velmora::workspace {

// The candlestick chart of a candle list, drawn from candlestickGeometry. The geometry and its picture
// are made again only when the size changes; a paint only copies the picture.
class FinanceCandlestickChart : public QWidget
{
    Q_OBJECT
public:
    FinanceCandlestickChart(const QList<FinanceCandle> &candles, const QColor &gridColor, QWidget *parent = nullptr);

    const CandlestickGeometry &geometry() const { return m_geometry; }
    QSize sizeHint() const override { return QSize(320, 128); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintChart(QPainter &painter) const;

    const QList<FinanceCandle> &m_candles;
    QColor m_grid;
    CandlestickGeometry m_geometry;
    QPixmap m_cache;
};

// The home dashboard's market preview: a card with the title, the demo note, a 128-high candlestick
// chart of the process's shared demo candles and the link line to the finance dashboard. The whole
// card is one tap target.
class HomeFinanceKlinePreview : public WorkspaceCard
{
    Q_OBJECT
public:
    HomeFinanceKlinePreview(TranslatedTexts &texts, std::function<void()> onTap, QWidget *parent = nullptr);

    FinanceCandlestickChart *chart() const { return m_chart; }

private:
    FinanceCandlestickChart *m_chart;
};

} // namespace velmora::workspace
