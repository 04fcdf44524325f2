#pragma once

#include <QRgb>

namespace velmora::design {

// A colour in the HCT space (hue and chroma of CAM16 under the default sRGB viewing conditions,
// tone = CIE L*), the space in which tonal palettes are built.
class Hct
{
public:
    static Hct fromArgb(QRgb argb);
    // The sRGB colour closest to the given hue and chroma at exactly (within rounding) the given tone;
    // chroma is reduced where the gamut has no colour of that chroma.
    static Hct from(double hue, double chroma, double tone);
    // The colour of from(), without measuring its hue, chroma and tone again.
    static QRgb solveToArgb(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QRgb toArgb() const { return m_argb; }

private:
    Hct(double hue, double chroma, double tone, QRgb argb);
    double m_hue;
    double m_chroma;
    double m_tone;
    QRgb m_argb;
};

// CIE L* of an sRGB colour (0 = black, 100 = white).
double lstarFromArgb(QRgb argb);

} // namespace velmora::design
