#include "features/im/screens/im_main_nav_reserve_strip.h"

#include <QWidget>

namespace velmora::im {

qreal ImMainNavReserveStrip::barHeight(const QWidget *)
{
    // Desktop windows have no safe-area inset at the bottom.
    return barHeight(0.0);
}

} // namespace velmora::im
