#pragma once

#include <QString>

namespace velmora::workspace {

// `value` with exactly `decimals` digits after the point (no point for 0; `decimals` is kept within 0 to
// 20), rounded to the nearest such number and, of two equally near, to the larger: 56.5 gives "57" and
// 1.25 gives "1.3", where printf rounds half to even ("56", "1.2"). The decision is made on the
// double's exact value, so 1.005, stored as slightly less, gives "1.00". No digit grouping; a result
// of zero has no minus sign. NaN and the infinities read "NaN", "Infinity" and "-Infinity".
QString formatFixedHalfUp(double value, int decimals);

} // namespace velmora::workspace
