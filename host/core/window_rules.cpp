/*
 * Computes window rectangles, the minimum size and the title-bar choice from plain values, without
 * keeping state. After a finished resize, sizingEdgeForResize picks the leading dimension and its
 * result goes into applyAspectRule, which derives the other one.
 */
#include "window_rules.h"

#include <cmath>

namespace velmora::host {

Rect scaledCreationRect(Point origin, Size size, unsigned dpi)
{
    const double scale = double(dpi) / double(kBaseDpi);
    const int x = int(origin.x * scale);
    const int y = int(origin.y * scale);
    const int width = int(size.width * scale);
    const int height = int(size.height * scale);
    return {x, y, x + width, y + height};
}

Rect applyAspectRule(Rect proposed, int edge)
{
    Rect result = proposed;
    // Adding 0.5 rounds to the nearest pixel: a height of 700 gives 393.75, so a width of 394.
    if (edge == int(SizingEdge::top) || edge == int(SizingEdge::bottom))
        result.right = proposed.left + int(proposed.height() * kAspectRatio + 0.5);
    else
        result.bottom = proposed.top + int(proposed.width() / kAspectRatio + 0.5);
    return result;
}

SizingEdge sizingEdgeForResize(Size before, Size after)
{
    if (before.width == after.width && before.height != after.height)
        return SizingEdge::bottom;
    return SizingEdge::right;
}

Size minimumLogicalSize(double devicePixelRatio)
{
    // The negated test also catches NaN, which a plain <= 0.0 would let through to the divisions.
    if (!(devicePixelRatio > 0.0))
        devicePixelRatio = 1.0;
    return {int(std::ceil(kMinimumTrackSize.width / devicePixelRatio)),
            int(std::ceil(kMinimumTrackSize.height / devicePixelRatio))};
}

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace velmora::host
