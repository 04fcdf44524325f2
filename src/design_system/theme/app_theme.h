#pragma once

#include "design_system/theme/color_scheme.h"
#include "design_system/theme/text_style.h"

#include <QColor>

namespace velmora::design {

struct TopBarTheme
{
    QColor background, foreground, shadowColor;
    qreal elevation = 1;
    qreal scrolledUnderElevation = 2;
    TextStyle titleStyle;
};

struct NavigationBarTheme
{
    QColor background, shadowColor, indicator;
    qreal elevation = 12;
    TextStyle selectedLabel, unselectedLabel;
};

struct CardTheme
{
    QColor color, shadowColor, borderColor;
    qreal elevation = 2;
    qreal radius = 8;
    qreal borderWidth = 1;
};

struct DialogTheme
{
    QColor background, shadowColor;
    qreal elevation = 10;
    qreal radius = 12;
};

struct ButtonTheme
{
    int minHeight = 44;
    qreal elevation = 0;
    QColor shadowColor = Qt::transparent;
    qreal radius = 6;
};

struct InputTheme
{
    QColor fill, enabledBorder, focusedBorder;
    qreal radius = 4;
    qreal enabledBorderWidth = 1;
    qreal focusedBorderWidth = 2;
};

struct SnackBarTheme
{
    QColor background, foreground;
    qreal elevation = 6;
    qreal radius = 8;
};

// The complete application theme: colour roles, type scale and the component defaults.
struct AppTheme
{
    Brightness brightness = Brightness::light;
    ColorScheme colors;
    TextTheme text;
    QColor shadowColor;
    QColor pageBackground = Qt::transparent; // the root canvas shows through every page
    TopBarTheme topBar;
    NavigationBarTheme navigationBar;
    CardTheme card;
    DialogTheme dialog;
    ButtonTheme filledButton;
    ButtonTheme outlinedButton;
    InputTheme input;
    SnackBarTheme snackBar;

    bool isDark() const { return brightness == Brightness::dark; }

    // Each call builds a new theme value.
    static AppTheme light();
    static AppTheme dark();
};

// The theme that widgets paint with: the light theme unless a ScopedTheme replaced it. GUI thread only.
const AppTheme &currentTheme();

// Starts making the light theme's colour scheme (a few milliseconds of colour science) on a worker
// thread, for the next AppTheme::light() to take. The entry calls it first, so the first screen finds the
// colours ready. GUI thread only; calling it again before they are taken changes nothing.
void prepareLightTheme();

// The current theme's secondary text colour (on-surface-variant, or on-surface where a hand-made
// scheme leaves it unset).
QColor onSurfaceVariant();

// Installs a theme for its own lifetime (the gallery renders the dark look with it).
class ScopedTheme
{
public:
    explicit ScopedTheme(const AppTheme &theme);
    ~ScopedTheme();
    ScopedTheme(const ScopedTheme &) = delete;
    ScopedTheme &operator=(const ScopedTheme &) = delete;

private:
    const AppTheme *m_previous;
    AppTheme m_theme;
};

} // namespace velmora::design
