#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>

namespace velmora::workspace {

// One trading day of the home page's market preview.
struct FinanceCandle
{
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    friend bool operator==(const FinanceCandle &, const FinanceCandle &) = default;
};

// The preview's simulated prices: 40 candles of a random walk from 100, drawn from a generator seeded
// with 42, three draws per candle (close, high, low). Closes stay within 86..118; every high is at
// least the larger of open and close, every low at most the smaller, and each open is the previous
// close. Every call gives the same list.
QList<FinanceCandle> demoFinanceCandles();

// The candles generated once for the life of the process (what the preview draws).
const QList<FinanceCandle> &sharedDemoFinanceCandles();

// What the candlestick chart draws in an area of `size`, as pure geometry.
struct CandlestickGeometry
{
    struct Candle
    {
        QColor color; // red when the close is at least the open, green otherwise
        QLineF wick;  // high to low through the slot's centre
        QRectF body;  // open to close, at least 1.2 high
        friend bool operator==(const Candle &, const Candle &) = default;
    };
    QList<QLineF> gridLines; // three, at a quarter, a half and three quarters of the plot
    QList<Candle> candles;

    bool isEmpty() const { return gridLines.isEmpty() && candles.isEmpty(); }
};

inline constexpr QRgb kCandleRising = 0xFFEF4444;
inline constexpr QRgb kCandleFalling = 0xFF16A34A;

// The chart of `candles` in an area of `size`: a plot inset 4 across and 6 down, prices mapped with the
// highest high at the top, one slot per candle with a body 0.58 of its width (at least 2). Empty
// when there are no candles, when the width is 8 or less or when the height is 12 or less.
CandlestickGeometry candlestickGeometry(const QList<FinanceCandle> &candles, const QSizeF &size);

} // namespace velmora::workspace
