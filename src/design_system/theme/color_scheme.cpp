/*
 * Derives a whole colour scheme from one seed colour. The seed is measured for hue and chroma, six
 * palettes are set up from those numbers, and each role takes a fixed tone from one palette, with
 * brightness choosing between two tones. A palette stores no colours, so each role costs one run
 * of the HCT solver.
 */
#include "design_system/theme/color_scheme.h"

#include "design_system/theme/hct.h"

#include <algorithm>
#include <cmath>

namespace velmora::design {

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma)
{
}

QColor TonalPalette::tone(int tone) const
{
    // Tones 0 and 100 come out as black and white whatever the hue, so onPrimary is plain white in
    // a light scheme.
    return QColor::fromRgba(Hct::solveToArgb(m_hue, m_chroma, tone));
}

ColorScheme ColorScheme::fromSeed(QColor seed, Brightness brightness)
{
    const Hct source = Hct::fromArgb(seed.rgba());
    const double hue = source.hue();
    // The floor keeps primary colourful for a dull seed: a chroma of 10 is raised to 48, while 60
    // stays 60.
    const TonalPalette primary(hue, std::max(48.0, source.chroma()));
    const TonalPalette secondary(hue, 16);
    // The remainder keeps the hue within one turn: 330 + 60 = 390 becomes 30.
    const TonalPalette tertiary(std::fmod(hue + 60.0, 360.0), 24);
    const TonalPalette neutral(hue, 4);
    const TonalPalette neutralVariant(hue, 8);
    // Hue and chroma are fixed here, so error colours do not depend on the seed.
    const TonalPalette error(25, 84);
    const bool light = brightness == Brightness::light;
    auto pick = [light](const TonalPalette &palette, int lightTone, int darkTone) {
        return palette.tone(light ? lightTone : darkTone);
    };

    ColorScheme s;
    s.brightness = brightness;
    // A colour and its "on" partner keep their tones far apart for contrast: 40 against 100 in
    // light and 80 against 20 in dark, a gap of 60 both ways.
    s.primary = pick(primary, 40, 80);
    s.onPrimary = pick(primary, 100, 20);
    s.primaryContainer = pick(primary, 90, 30);
    s.onPrimaryContainer = pick(primary, 10, 90);
    s.secondary = pick(secondary, 40, 80);
    s.onSecondary = pick(secondary, 100, 20);
    s.secondaryContainer = pick(secondary, 90, 30);
    s.onSecondaryContainer = pick(secondary, 10, 90);
    s.tertiary = pick(tertiary, 40, 80);
    s.onTertiary = pick(tertiary, 100, 20);
    s.tertiaryContainer = pick(tertiary, 90, 30);
    s.onTertiaryContainer = pick(tertiary, 10, 90);
    s.error = pick(error, 40, 80);
    s.onError = pick(error, 100, 20);
    s.errorContainer = pick(error, 90, 30);
    s.onErrorContainer = pick(error, 10, 90);
    s.surface = pick(neutral, 98, 6);
    s.onSurface = pick(neutral, 10, 90);
    s.onSurfaceVariant = pick(neutralVariant, 30, 80);
    s.surfaceContainerLowest = pick(neutral, 100, 4);
    s.surfaceContainerLow = pick(neutral, 96, 10);
    s.surfaceContainer = pick(neutral, 94, 12);
    s.surfaceContainerHigh = pick(neutral, 92, 17);
    s.surfaceContainerHighest = pick(neutral, 90, 22);
    s.outline = pick(neutralVariant, 50, 60);
    s.outlineVariant = pick(neutralVariant, 80, 30);
    s.inverseSurface = pick(neutral, 20, 90);
    s.onInverseSurface = pick(neutral, 95, 20);
    s.inversePrimary = pick(primary, 80, 40);
    s.shadow = QColor(0, 0, 0);
    s.scrim = QColor(0, 0, 0);
    // Copies the value of primary now. A caller that replaces primary later must update the tint
    // too.
    s.surfaceTint = s.primary;
    return s;
}

} // namespace velmora::design
