/*
 * Turns a base type scale into the client's by overwriting the roles listed in one table, and
 * derives a few single styles from a finished scale. Light and dark share the table and differ
 * only in the two colours handed to applyWith(). The single styles start from a role of the theme
 * passed in, so they follow changes made to that role.
 */
#include "design_system/theme/app_text_styles.h"

#include "design_system/tokens/design_tokens.h"

#include <optional>

namespace velmora::design {
namespace {

struct Override
{
    // A pointer to member lets one loop reach a different role of the theme for each row.
    TextStyle TextTheme::*role;
    qreal size;
    int weight;
    qreal height;
    std::optional<qreal> letterSpacing; // none keeps the standard role's spacing
    bool muted;                          // grey instead of the main text colour
};

// Size, weight, line height (ratio), letter spacing, colour group.
const Override kOverrides[] = {
    {&TextTheme::headlineLarge, 20, 700, 1.3, -0.2, false},
    {&TextTheme::headlineMedium, 18, 700, 4.0 / 3.0, -0.18, false},
    {&TextTheme::headlineSmall, 15, 600, 4.0 / 3.0, std::nullopt, false},
    {&TextTheme::titleLarge, 17, 800, 23.0 / 17.0, -0.102, false},
    {&TextTheme::titleMedium, 15, 700, 1.4, std::nullopt, false},
    {&TextTheme::titleSmall, 13, 600, 18.0 / 13.0, std::nullopt, false},
    {&TextTheme::bodyLarge, 15, 400, 22.0 / 15.0, std::nullopt, false},
    {&TextTheme::bodyMedium, 14, 400, 19.0 / 14.0, std::nullopt, false},
    {&TextTheme::bodySmall, 11, 400, 14.0 / 11.0, std::nullopt, true},
    {&TextTheme::labelLarge, 11, 600, 14.0 / 11.0, std::nullopt, true},
    {&TextTheme::labelMedium, 10, 600, 1.3, std::nullopt, true},
    {&TextTheme::labelSmall, 9, 500, 4.0 / 3.0, 0.12, true},
};

// Works on a copy, so a role without a row keeps what `base` gave it. The height is a ratio of the
// size: headlineMedium at 18 with 4/3 gives lines of 24.
TextTheme applyWith(const TextTheme &base, QRgb mainColor, QRgb mutedColor)
{
    TextTheme result = base;
    for (const Override &o : kOverrides) {
        TextStyle &style = result.*(o.role);
        style.size = o.size;
        style.weight = o.weight;
        style.height = o.height;
        // Tested for presence, not for zero, so a row could also set a spacing of 0.
        if (o.letterSpacing)
            style.letterSpacing = *o.letterSpacing;
        style.color = QColor::fromRgba(o.muted ? mutedColor : mainColor);
    }
    return result;
}

} // namespace

TextTheme AppTextStyles::apply(const TextTheme &base)
{
    return applyWith(base, tokens::kInk, tokens::kMuted);
}

TextTheme AppTextStyles::applyDark(const TextTheme &base)
{
    return applyWith(base, tokens::kSlate50, tokens::kSlate400);
}

TextStyle AppTextStyles::filterChipLabel(const TextTheme &theme, const QColor &color)
{
    return theme.labelLarge.withSize(12).withWeight(500).withColor(color);
}

TextStyle AppTextStyles::monoFieldValue(const TextTheme &theme)
{
    // The line height is set with the size: 12 px at 1.35 gives lines of 16.2 px.
    TextStyle style = theme.bodySmall.withSize(12).withHeight(1.35).withColor(QColor::fromRgba(tokens::kMuted));
    style.monospace = true;
    return style;
}

TextStyle AppTextStyles::overlineDataKey(const TextTheme &theme)
{
    return theme.labelMedium.withColor(QColor::fromRgba(tokens::kMuted)).withWeight(700).withLetterSpacing(0.6);
}

} // namespace velmora::design
