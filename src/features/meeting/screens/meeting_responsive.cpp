#include "features/meeting/screens/meeting_responsive.h"

#include <algorithm>

namespace velmora::meeting {

int MeetingResponsive::galleryCrossAxisCount(int tileCount, double availableWidth)
{
    // Every comparison with NaN is false, so a width that is not a number falls through to 2.
    if (availableWidth >= 1500 && tileCount <= 5)
        return std::max(tileCount, 2);
    if (availableWidth >= 1200)
        return 4;
    if (availableWidth >= 900)
        return 3;
    return 2;
}

} // namespace velmora::meeting
