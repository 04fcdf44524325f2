#pragma once

namespace velmora::meeting {

// The column rule of the in-meeting gallery.
class MeetingResponsive
{
public:
    MeetingResponsive() = delete;

    // At least 1500 px wide with at most 5 tiles: the larger of the tile count and 2; otherwise 4 from
    // 1200 px, 3 from 900 px, else 2. A width that is not a number counts as narrow.
    static int galleryCrossAxisCount(int tileCount, double availableWidth);
};

} // namespace velmora::meeting
