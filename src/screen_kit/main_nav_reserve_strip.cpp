#include "screen_kit/main_nav_reserve_strip.h"

#include <QWidget>

namespace velmora::kit {

qreal MainNavReserveStrip::barHeight(const QWidget *)
{
    // Desktop windows have no safe-area inset at the bottom.
    return barHeight(0.0);
}

} // namespace velmora::kit
