#pragma once

#include "design_system/theme/text_style.h"

namespace velmora::design {

// The client's type scale over the standard one, and the extra styles of data-heavy pages.
class AppTextStyles
{
public:
    AppTextStyles() = delete;

    // Copies of `base` with the client's sizes, weights, line heights and colours (light or dark).
    static TextTheme apply(const TextTheme &base);
    static TextTheme applyDark(const TextTheme &base);

    // Label-large at 12 px, weight 500, in `color` (topic chips).
    static TextStyle filterChipLabel(const TextTheme &theme, const QColor &color);
    // Body-small in the monospace family, 12 px, line height 1.35, muted grey (hashes and ids).
    static TextStyle monoFieldValue(const TextTheme &theme);
    // Label-medium in muted grey, weight 700, letter spacing 0.6 (captions above machine values).
    static TextStyle overlineDataKey(const TextTheme &theme);
};

} // namespace velmora::design
