/*
 * Builds the light and dark themes and decides which theme is current. Both builders start from a
 * seeded colour scheme, replace some roles with design tokens, derive the text styles, and then
 * fill the component defaults from those results. The light scheme can be computed ahead on a
 * worker and is handed over through a future. The installed theme is a global pointer, and neither
 * it nor the future has a lock, so the functions using them must stay on one thread.
 */
#include "design_system/theme/app_theme.h"

#include "design_system/theme/app_text_styles.h"
#include "design_system/tokens/design_tokens.h"

#include <future>
#include <system_error>

namespace velmora::design {
namespace {

QColor c(QRgb argb) { return QColor::fromRgba(argb); }

// Null means that no ScopedTheme is alive. It does not own the theme it points to.
const AppTheme *g_installed = nullptr;

ColorScheme brandLightScheme() { return ColorScheme::fromSeed(c(tokens::kBrandBlue), Brightness::light); }

// Set by prepareLightTheme() and taken by the next AppTheme::light(); both run on the GUI thread.
std::future<ColorScheme> g_preparedLightScheme;

ColorScheme takeBrandLightScheme()
{
    // get() waits for the worker if it is still busy and leaves the future invalid, so the
    // prepared scheme serves one call and later calls compute their own.
    if (g_preparedLightScheme.valid())
        return g_preparedLightScheme.get();
    return brandLightScheme();
}

} // namespace

void prepareLightTheme()
{
    // Assigning over a future from std::async would block until its running work ended.
    if (g_preparedLightScheme.valid())
        return;
    try {
        // Without launch::async the library could defer the work until get(), and nothing would be
        // gained.
        g_preparedLightScheme = std::async(std::launch::async, brandLightScheme);
    } catch (const std::system_error &) {
        // No thread to spare: light() makes the scheme itself.
    }
}

AppTheme AppTheme::light()
{
    AppTheme t;
    t.brightness = Brightness::light;
    ColorScheme s = takeBrandLightScheme();
    s.secondary = c(tokens::kLightBlue);
    s.onSecondary = Qt::white;
    s.error = c(tokens::kDanger);
    s.onError = Qt::white;
    s.surface = Qt::white;
    s.onSurface = c(tokens::kInk);
    s.surfaceContainerHighest = c(tokens::kHairline);
    s.outline = c(tokens::kMuted);
    // This copies the scheme, so every role must be replaced before it. Later changes to `s` would
    // not reach the theme.
    t.colors = s;
    t.text = AppTextStyles::apply(TextTheme::materialDefaults(s.onSurface));
    t.shadowColor = c(0x28000000);

    t.topBar = {Qt::white, c(tokens::kInk), c(0x10000000), 1, 2,
                t.text.titleMedium.withColor(c(tokens::kBrandBlue))};
    t.navigationBar = {Qt::white, c(0x18000000), c(tokens::kPaleBlue), 12,
                       t.text.labelMedium.withSize(11).withWeight(700).withColor(c(tokens::kBrandBlue)),
                       t.text.labelMedium.withSize(11).withWeight(500).withColor(c(tokens::kMuted))};
    t.card = {Qt::white, c(0x22000000), c(tokens::kHairline), 2, tokens::kRadiusCard, 1};
    t.dialog = {Qt::white, c(0x30000000), 10, tokens::kRadiusDialog};
    t.filledButton = {tokens::kButtonMinHeight, 2, c(0x33246BFD), tokens::kRadiusButton};
    t.outlinedButton = {tokens::kButtonMinHeight, 0, Qt::transparent, tokens::kRadiusButton};
    t.input = {Qt::white, c(tokens::kMuted), c(tokens::kBrandBlue), tokens::kRadiusInput, 1, 2};
    // The inverse roles are not replaced above, so they come from the seed: neutral tone 20 under
    // tone 95 here, and 90 under 20 in the dark theme.
    t.snackBar = {s.inverseSurface, s.onInverseSurface, 6, tokens::kRadiusSnackBar};
    return t;
}

AppTheme AppTheme::dark()
{
    AppTheme t;
    t.brightness = Brightness::dark;
    ColorScheme s = ColorScheme::fromSeed(c(tokens::kLightBlue), Brightness::dark);
    s.primary = c(tokens::kLightBlue);
    s.onPrimary = c(tokens::kCanvasDark);
    s.secondary = c(tokens::kLightBlue);
    s.onSecondary = c(tokens::kCanvasDark);
    s.error = c(tokens::kDanger);
    s.onError = Qt::white;
    s.surface = c(tokens::kSlate800);
    s.onSurface = c(tokens::kSlate50);
    s.surfaceContainerHighest = c(tokens::kSlate700);
    s.outline = c(tokens::kSlate400);
    // fromSeed() had set the tint to the generated primary, so it must be set again after primary
    // is replaced.
    s.surfaceTint = s.primary;
    t.colors = s;
    t.text = AppTextStyles::applyDark(TextTheme::materialDefaults(s.onSurface));
    t.shadowColor = c(0xCC000000);

    t.topBar = {c(tokens::kSlate800), c(tokens::kSlate50), c(0x80000000), 1, 2,
                t.text.titleMedium.withColor(c(tokens::kLightBlue))};
    t.navigationBar = {c(tokens::kSlate800), c(0xC0000000), c(tokens::kSlate700), 12,
                       t.text.labelMedium.withSize(11).withWeight(700).withColor(c(tokens::kLightBlue)),
                       t.text.labelMedium.withSize(11).withWeight(500).withColor(c(tokens::kSlate400))};
    t.card = {c(tokens::kSlate800), c(0x90000000), c(tokens::kSlate700), 3, tokens::kRadiusCard, 1};
    t.dialog = {c(tokens::kSlate800), c(0xE0000000), 12, tokens::kRadiusDialog};
    t.filledButton = {tokens::kButtonMinHeight, 2, c(0x66000000), tokens::kRadiusButton};
    t.outlinedButton = {tokens::kButtonMinHeight, 0, Qt::transparent, tokens::kRadiusButton};
    t.input = {c(tokens::kSlate800), c(tokens::kSlate400), c(tokens::kLightBlue), tokens::kRadiusInput, 1, 2};
    t.snackBar = {s.inverseSurface, s.onInverseSurface, 8, tokens::kRadiusSnackBar};
    return t;
}

// The fallback theme is built once, on the first call that finds nothing installed. A reference
// taken while a ScopedTheme is installed points into that object and must not outlive it.
const AppTheme &currentTheme()
{
    if (g_installed)
        return *g_installed;
    static const AppTheme lightTheme = AppTheme::light();
    return lightTheme;
}

QColor onSurfaceVariant()
{
    const ColorScheme &colors = currentTheme().colors;
    return colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface;
}

// Keeps its own copy of the theme, so the argument may go away afterwards. The previous pointer is
// saved before the new one is set, which lets scopes nest.
ScopedTheme::ScopedTheme(const AppTheme &theme)
    : m_previous(g_installed)
    , m_theme(theme)
{
    g_installed = &m_theme;
}

// Scopes must end in reverse order of creation, or this would bring back a pointer to a theme that
// is already gone.
ScopedTheme::~ScopedTheme() { g_installed = m_previous; }

} // namespace velmora::design
