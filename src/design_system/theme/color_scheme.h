#pragma once

#include <QColor>

namespace velmora::design {

enum class Brightness { light, dark };

// The tones of one hue at one chroma (tone 0 is black, 100 white).
class TonalPalette
{
public:
    TonalPalette(double hue, double chroma);
    QColor tone(int tone) const;
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue;
    double m_chroma;
};

// The colour roles that widgets paint with.
struct ColorScheme
{
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim, surfaceTint;

    // The tonal-spot scheme of the seed: palettes of the seed's hue (primary chroma 36, secondary 16,
    // neutral 6, neutral variant 8), the tertiary hue turned by 60 degrees, and the standard tones of
    // each role for the brightness.
    static ColorScheme fromSeed(QColor seed, Brightness brightness);
};

} // namespace velmora::design
