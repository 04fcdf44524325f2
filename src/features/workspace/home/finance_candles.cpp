/*
 * Produces the simulated price series and converts a candle list into chart coordinates, without
 * painting anything. The demo series is generated once and shared by reference, while the geometry
 * is a pure function of list and size that can be run again at each resize. It goes through the
 * candles twice, because the price scale must be known before the first one can be placed.
 */
#include "features/workspace/home/finance_candles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace velmora::workspace {
namespace {

constexpr int kCandleCount = 40;
constexpr double kLowestClose = 86;
constexpr double kHighestClose = 118;

// Uniform reals in [0, 1) from a fixed, portable sequence: the top 53 bits of a 64-bit Mersenne
// twister (std::generate_canonical may return 1.0 on some libraries).
class UnitDraws
{
public:
    explicit UnitDraws(std::uint64_t seed)
        : m_engine(seed)
    {
    }
    // The shift leaves at most 2^53 - 1, which a double holds exactly, so the product stays below
    // 1.
    double next() { return double(m_engine() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 m_engine;
};

} // namespace

QList<FinanceCandle> demoFinanceCandles()
{
    UnitDraws draws(42);
    QList<FinanceCandle> candles;
    candles.reserve(kCandleCount);
    double open = 100;
    for (int i = 0; i < kCandleCount; ++i) {
        // A step lies between -1.128 and just under 1.272: a draw of 0.97 takes 100 to 101.2. The
        // draws stay in separate statements because their order fixes the series.
        const double close = std::clamp(open + (draws.next() - 0.47) * 2.4, kLowestClose, kHighestClose);
        const double high = std::max(open, close) + draws.next() * 1.8;
        const double low = std::min(open, close) - draws.next() * 1.8;
        candles.append({open, high, low, close});
        open = close;
    }
    return candles;
}

const QList<FinanceCandle> &sharedDemoFinanceCandles()
{
    static const QList<FinanceCandle> candles = demoFinanceCandles();
    return candles;
}

CandlestickGeometry candlestickGeometry(const QList<FinanceCandle> &candles, const QSizeF &size)
{
    CandlestickGeometry geometry;
    const qreal width = size.width();
    const qreal height = size.height();
    // Written as negated comparisons so that a NaN size is rejected too.
    if (candles.isEmpty() || !(width - 8 > 0) || !(height - 12 > 0))
        return geometry;

    const qreal h = height - 12;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const FinanceCandle &candle : candles) {
        lo = std::min(lo, candle.low);
        hi = std::max(hi, candle.high);
    }
    double range = hi - lo;
    // Avoids dividing by zero when all prices are equal; they then lie on the plot's bottom edge.
    if (std::fabs(range) < 0.000001)
        range = 1;
    const auto y = [&](double price) { return 6 + (1 - (price - lo) / range) * h; };

    for (int k = 1; k <= 3; ++k) {
        const qreal lineY = 6 + h * k / 4;
        geometry.gridLines.append(QLineF(4, lineY, width - 4, lineY));
    }

    // A width of 320 with 40 candles gives slots of 7.8, bodies of 4.524 and a first centre at
    // 7.9.
    const qreal slot = (width - 8) / candles.size();
    const qreal body = std::max(0.58 * slot, 2.0);
    geometry.candles.reserve(candles.size());
    for (int i = 0; i < candles.size(); ++i) {
        const FinanceCandle &candle = candles.at(i);
        const qreal x = 4 + (i + 0.5) * slot;
        const qreal openY = y(candle.open);
        const qreal closeY = y(candle.close);
        CandlestickGeometry::Candle drawn;
        drawn.color = QColor::fromRgba(candle.close >= candle.open ? kCandleRising : kCandleFalling);
        drawn.wick = QLineF(x, y(candle.high), x, y(candle.low));
        drawn.body = QRectF(x - body / 2, std::min(openY, closeY), body, std::max(std::fabs(openY - closeY), 1.2));
        geometry.candles.append(drawn);
    }
    return geometry;
}

} // namespace velmora::workspace
