/*
 * Keeps a widget's height tied to its width through a ratio fixed at construction.
 */
#include "features/workspace/kit/proportional_box.h"

#include <algorithm>
#include <cmath>

namespace velmora::workspace {

ProportionalBox::ProportionalBox(qreal ratio, QWidget *parent)
    : QWidget(parent)
    , m_ratio(std::max<qreal>(0.01, std::isfinite(ratio) ? ratio : 1.0))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ProportionalBox::heightFor(qreal ratio, int width)
{
    // Limited again here because static callers pass a raw ratio. A width of 160 at 1.6 gives 100;
    // NaN or infinity counts as 1.0.
    const qreal safe = std::max<qreal>(0.01, std::isfinite(ratio) ? ratio : 1.0);
    return int(std::lround(std::max(0, width) / safe));
}

} // namespace velmora::workspace
