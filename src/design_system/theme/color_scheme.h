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

    // The Material 3 scheme of the seed: palettes of the seed's hue (primary at the seed's chroma but at
    // least 48, secondary 16, neutral 4, neutral variant 8), the tertiary hue turned by 60 degrees at
    // chroma 24, and the standard tones of each role for the brightness.
    static ColorScheme fromSeed(QColor seed, Brightness brightness);
};

} // namespace velmora::design
