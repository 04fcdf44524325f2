#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

namespace velmora::design {

// One text role: size and line height in logical pixels, weight 100..900, letter spacing in pixels.
struct TextStyle
{
    qreal size = 14;
    int weight = 400;
    qreal height = 0;           // line height as a ratio of the size; 0 = the font's own line height
    qreal letterSpacing = 0;
    QColor color = QColor(0xFF1A1A1A);
    bool italic = false;
    bool monospace = false;

    QFont font() const;
    // The height of one line in pixels.
    qreal lineHeight() const;

    TextStyle withColor(const QColor &c) const { auto s = *this; s.color = c; return s; }
    TextStyle withWeight(int w) const { auto s = *this; s.weight = w; return s; }
    TextStyle withSize(qreal px) const { auto s = *this; s.size = px; return s; }
    TextStyle withHeight(qreal ratio) const { auto s = *this; s.height = ratio; return s; }
    TextStyle withLetterSpacing(qreal px) const { auto s = *this; s.letterSpacing = px; return s; }
    TextStyle withItalic(bool on = true) const { auto s = *this; s.italic = on; return s; }

    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// The type scale: fifteen roles.
struct TextTheme
{
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    // The standard Material 3 type scale, every role in the given colour.
    static TextTheme materialDefaults(const QColor &color);
};

} // namespace velmora::design
