/*
 * Turns the plain values of a text role into Qt fonts and line heights, and builds the default
 * type scale from pixel figures. font() clamps what it is given, so an odd size or weight still
 * yields a usable font. lineHeight() measures through font() only when the style has no ratio of
 * its own.
 */
#include "design_system/theme/text_style.h"

#include "design_system/tokens/design_tokens.h"

#include <QFontMetricsF>

namespace velmora::design {
namespace {

// The proportional families follow the monospace ones, so glyphs the monospace faces lack, such as
// CJK, can still be found.
QStringList familiesOf(bool monospace)
{
    QStringList families;
    if (monospace) {
        for (const char *family : tokens::kMonospaceFamilies)
            families.append(QString::fromLatin1(family));
    }
    for (const char *family : tokens::kFontFamilies)
        families.append(QString::fromLatin1(family));
    return families;
}

} // namespace

QFont TextStyle::font() const
{
    // Both lists are built once, on first use; they depend only on constant tables.
    static const QStringList proportional = familiesOf(false);
    static const QStringList mono = familiesOf(true);
    QFont f;
    f.setFamilies(monospace ? mono : proportional);
    f.setStyleHint(monospace ? QFont::Monospace : QFont::SansSerif);
    // QFont takes whole pixel sizes above zero: 14.5 becomes 15, and 0.3 rounds to 0 and is raised
    // to 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(QFont::Weight(qBound(100, weight, 900)));
    f.setItalic(italic);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

qreal TextStyle::lineHeight() const
{
    if (height > 0)
        return size * height;
    return QFontMetricsF(font()).height();
}

TextTheme TextTheme::materialDefaults(const QColor &color)
{
    auto role = [&color](qreal size, int weight, qreal lineHeightPx, qreal letterSpacing) {
        TextStyle style;
        style.size = size;
        style.weight = weight;
        // Kept as a ratio so that it scales with the size: 20 / 14 is about 1.43, and withSize(28)
        // then gives a line of 40.
        style.height = lineHeightPx / size;
        style.letterSpacing = letterSpacing;
        style.color = color;
        return style;
    };
    TextTheme t;
    t.displayLarge = role(57, 400, 64, -0.25);
    t.displayMedium = role(45, 400, 52, 0);
    t.displaySmall = role(36, 400, 44, 0);
    t.headlineLarge = role(32, 400, 40, 0);
    t.headlineMedium = role(28, 400, 36, 0);
    t.headlineSmall = role(24, 400, 32, 0);
    t.titleLarge = role(22, 400, 28, 0);
    t.titleMedium = role(16, 500, 24, 0.15);
    t.titleSmall = role(14, 500, 20, 0.1);
    t.bodyLarge = role(16, 400, 24, 0.5);
    t.bodyMedium = role(14, 400, 20, 0.25);
    t.bodySmall = role(12, 400, 16, 0.4);
    t.labelLarge = role(14, 500, 20, 0.1);
    t.labelMedium = role(12, 500, 16, 0.5);
    t.labelSmall = role(11, 500, 16, 0.5);
    return t;
}

} // namespace velmora::design
