// Theme: the seeded tonal palette, the role overrides, the type scale and the card shadows.

#include "design_system/theme/app_shadows.h"
#include "design_system/theme/app_text_styles.h"
#include "design_system/theme/app_theme.h"
#include "design_system/theme/font_warm_up.h"
#include "design_system/theme/hct.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>
#include <future>

using namespace velmora::design;

namespace {

// The largest gap among the three colour channels; alpha is left out.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Hue is an angle, so the shorter way round counts: 350 and 10 are 340 apart by subtraction, but
// min(340, 360 - 340) gives 20.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(HctTest, SolvingAColoursOwnHueChromaAndToneGivesTheColourBack)
{
    for (QRgb argb : {0xFF246BFDu, 0xFF4F8CFFu, 0xFFEF4444u, 0xFF166534u, 0xFF92400Eu, 0xFF808080u, 0xFF0F172Au}) {
        const Hct hct = Hct::fromArgb(argb);
        // Rebuilds the colour from its three coordinates alone; a result up to 2 steps off in a
        // channel still passes.
        const Hct solved = Hct::from(hct.hue(), hct.chroma(), hct.tone());
        EXPECT_LE(channelDistance(solved.toArgb(), argb), 2) << std::hex << argb;
    }
    EXPECT_NEAR(Hct::fromArgb(0xFFFFFFFF).tone(), 100.0, 0.01);
    EXPECT_NEAR(Hct::fromArgb(0xFF000000).tone(), 0.0, 0.01);
}

TEST(HctTest, PaletteTonesHitTheirToneAndKeepTheHue)
{
    const Hct seed = Hct::fromArgb(0xFF246BFD);
    // Takes only the hue from the seed; the chroma is fixed at 36, which is the number the checks
    // below expect.
    const TonalPalette palette(seed.hue(), 36);
    // Lies below the first tone, so that tone 0 passes the strictly rising check too.
    double previous = -1;
    for (int tone : {0, 4, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 98, 100}) {
        const Hct got = Hct::fromArgb(palette.tone(tone).rgba());
        EXPECT_NEAR(got.tone(), tone, 0.6) << tone;
        EXPECT_GT(got.tone(), previous) << tone;
        previous = got.tone();
        // Near black and white the gamut has little chroma to offer; in between the palette keeps both.
        if (tone >= 20 && tone <= 90) {
            EXPECT_LT(hueDistance(got.hue(), seed.hue()), 6.0) << tone;
        }
        // Chroma is held to 36 within 2 over a narrower span than the hue; outside it only the
        // upper bound of 38 applies.
        if (tone >= 30 && tone <= 70) {
            EXPECT_NEAR(got.chroma(), 36, 2) << tone;
        }
        EXPECT_LT(got.chroma(), 38) << tone;
    }
}

TEST(ThemeTest, RolesOverriddenByTheThemesHoldTheirValues)
{
    const AppTheme light = AppTheme::light();
    const AppTheme dark = AppTheme::dark();
    struct Row
    {
        // A pointer to a member lets one row name a role once and read it from both schemes.
        QColor ColorScheme::*role;
        QRgb light;
        QRgb dark;
    };
    const Row rows[] = {
        {&ColorScheme::secondary, 0xFF4F8CFF, 0xFF4F8CFF},
        {&ColorScheme::onSecondary, 0xFFFFFFFF, 0xFF0F172A},
        {&ColorScheme::error, 0xFFEF4444, 0xFFEF4444},
        {&ColorScheme::onError, 0xFFFFFFFF, 0xFFFFFFFF},
        {&ColorScheme::surface, 0xFFFFFFFF, 0xFF1E293B},
        {&ColorScheme::onSurface, 0xFF1A1A1A, 0xFFF8FAFC},
        {&ColorScheme::surfaceContainerHighest, 0xFFE5E7EB, 0xFF334155},
        {&ColorScheme::outline, 0xFF9CA3AF, 0xFF94A3B8},
    };
    for (const Row &row : rows) {
        EXPECT_EQ((light.colors.*(row.role)).rgba(), row.light);
        EXPECT_EQ((dark.colors.*(row.role)).rgba(), row.dark);
    }
    // Primary stays out of the table because the light one has no fixed value here: the seed test
    // below checks it by tone, hue and chroma.
    EXPECT_EQ(dark.colors.primary.rgba(), 0xFF4F8CFFu);
    EXPECT_EQ(dark.colors.onPrimary.rgba(), 0xFF0F172Au);
    EXPECT_EQ(light.pageBackground.alpha(), 0);
    // The first two hex digits are alpha: 0x28 is 40 of 255, about 16%, and 0xCC is 204, or 80%.
    EXPECT_EQ(light.shadowColor.rgba(), 0x28000000u);
    EXPECT_EQ(dark.shadowColor.rgba(), 0xCC000000u);
}

TEST(ThemeTest, LightPrimaryAndDerivedRolesComeFromTheBrandSeed)
{
    const AppTheme light = AppTheme::light();
    const Hct seed = Hct::fromArgb(0xFF246BFD);
    const Hct primary = Hct::fromArgb(light.colors.primary.rgba());
    // Tones run from 0 for black to 100 for white, so the pairs checked here, 40 with 100 and 20
    // with 95, also pin the contrast between text and its ground.
    EXPECT_NEAR(primary.tone(), 40, 0.6);
    EXPECT_LT(hueDistance(primary.hue(), seed.hue()), 6.0);
    EXPECT_GT(primary.chroma(), 48) << "a vivid primary: the seed's own chroma, at least 48";
    EXPECT_NEAR(Hct::fromArgb(light.colors.onPrimary.rgba()).tone(), 100, 0.6);
    // Roles the theme leaves alone stay seeded: a dark inverse surface with light text on it.
    EXPECT_NEAR(Hct::fromArgb(light.colors.inverseSurface.rgba()).tone(), 20, 0.6);
    EXPECT_NEAR(Hct::fromArgb(light.colors.onInverseSurface.rgba()).tone(), 95, 0.6);
    EXPECT_NEAR(Hct::fromArgb(light.colors.onSurfaceVariant.rgba()).tone(), 30, 0.6);
}

TEST(ThemeTest, APreparedLightThemeHasTheSameColoursAsOneMadeAtOnce)
{
    // Has to be taken before prepareLightTheme() is called, as the yardstick made without this
    // test's preparation.
    const ColorScheme direct = AppTheme::light().colors;
    prepareLightTheme();
    prepareLightTheme(); // a second call before the scheme is taken changes nothing
    const ColorScheme prepared = AppTheme::light().colors;
    const ColorScheme afterwards = AppTheme::light().colors; // nothing prepared any more: made at once
    for (const ColorScheme *scheme : {&prepared, &afterwards}) {
        EXPECT_EQ(scheme->primary, direct.primary);
        EXPECT_EQ(scheme->primaryContainer, direct.primaryContainer);
        EXPECT_EQ(scheme->tertiary, direct.tertiary);
        EXPECT_EQ(scheme->inverseSurface, direct.inverseSurface);
        EXPECT_EQ(scheme->onSurfaceVariant, direct.onSurfaceVariant);
    }
}

TEST(FontWarmUpTest, RunsAlongsideTextMeasuredOnTheGuiThread)
{
    const QFont font = TextStyle{}.font();
    // Latin and Chinese characters together, so that measuring needs more than the Latin glyphs.
    const QString text = QStringLiteral("Velmora 欢迎登录");
    for (int round = 0; round < 3; ++round) {
        std::future<void> warmUp = warmUpFontsInBackground();
        // Calling get() on a future without shared state is undefined, so the test stops here if
        // there is none.
        ASSERT_TRUE(warmUp.valid());
        // Measured while the background work may still be running; get() then waits for its end.
        // The second measurement must give exactly the same width, with no tolerance.
        const qreal during = QFontMetricsF(font).horizontalAdvance(text);
        warmUp.get();
        EXPECT_GT(during, 0);
        EXPECT_EQ(QFontMetricsF(font).horizontalAdvance(text), during);
    }
}

TEST(TextStylesTest, TypeScaleOverridesSizeWeightLineAndColour)
{
    const TextTheme light = AppTheme::light().text;
    const TextTheme dark = AppTheme::dark().text;
    struct Row
    {
        TextStyle TextTheme::*role;
        qreal size;
        int weight;
        qreal linePx;
        qreal letterSpacing;
        // Picks the expected colour: true stands for the value of the scheme's outline role, false
        // for that of onSurface, in both themes.
        bool muted;
    };
    // Roles without their own spacing keep the standard role's spacing.
    const Row rows[] = {
        {&TextTheme::headlineLarge, 20, 700, 26, -0.2, false},
        {&TextTheme::headlineMedium, 18, 700, 24, -0.18, false},
        {&TextTheme::headlineSmall, 15, 600, 20, 0, false},
        {&TextTheme::titleLarge, 17, 800, 23, -0.102, false},
        {&TextTheme::titleMedium, 15, 700, 21, 0.15, false},
        {&TextTheme::titleSmall, 13, 600, 18, 0.1, false},
        {&TextTheme::bodyLarge, 15, 400, 22, 0.5, false},
        {&TextTheme::bodyMedium, 14, 400, 19, 0.25, false},
        {&TextTheme::bodySmall, 11, 400, 14, 0.4, true},
        {&TextTheme::labelLarge, 11, 600, 14, 0.1, true},
        {&TextTheme::labelMedium, 10, 600, 13, 0.5, true},
        {&TextTheme::labelSmall, 9, 500, 12, 0.12, true},
    };
    for (const Row &row : rows) {
        const TextStyle &style = light.*(row.role);
        SCOPED_TRACE(row.size);
        EXPECT_EQ(style.size, row.size);
        EXPECT_EQ(style.weight, row.weight);
        EXPECT_NEAR(style.lineHeight(), row.linePx, 1e-9);
        EXPECT_NEAR(style.letterSpacing, row.letterSpacing, 1e-9);
        EXPECT_EQ(style.color.rgba(), row.muted ? 0xFF9CA3AFu : 0xFF1A1A1Au);
        // For the dark scale the colour alone is compared; sizes, weights and spacing are checked
        // on the light one.
        EXPECT_EQ((dark.*(row.role)).color.rgba(), row.muted ? 0xFF94A3B8u : 0xFFF8FAFCu);
    }
    // Display roles keep the standard scale.
    EXPECT_EQ(light.displayLarge.size, 57);
}

TEST(TextStylesTest, DataPageStylesDeriveFromTheirRoles)
{
    const TextTheme text = AppTheme::light().text;
    const TextStyle chip = AppTextStyles::filterChipLabel(text, QColor(0xFF246BFD));
    EXPECT_EQ(chip.size, 12);
    EXPECT_EQ(chip.weight, 500);
    EXPECT_EQ(chip.color.rgba(), 0xFF246BFDu);
    // The ratio of a 14 px line to size 11 carries over to the chip's size of 12, giving about
    // 15.27 px rather than 14.
    EXPECT_NEAR(chip.lineHeight(), 12 * 14.0 / 11.0, 1e-9);

    const TextStyle mono = AppTextStyles::monoFieldValue(text);
    EXPECT_TRUE(mono.monospace);
    EXPECT_EQ(mono.size, 12);
    EXPECT_NEAR(mono.lineHeight(), 12 * 1.35, 1e-9);
    EXPECT_EQ(mono.weight, text.bodySmall.weight);
    // QFontInfo describes the font really found, not the one asked for, so the machine running the
    // test needs a fixed-pitch font.
    EXPECT_TRUE(QFontInfo(mono.font()).fixedPitch());

    const TextStyle key = AppTextStyles::overlineDataKey(text);
    EXPECT_EQ(key.size, 10);
    EXPECT_EQ(key.weight, 700);
    EXPECT_EQ(key.letterSpacing, 0.6);
    EXPECT_EQ(key.color.rgba(), 0xFF9CA3AFu);
}

TEST(ShadowsTest, ElevatedCardLayersThreeShadowsInLightAndTwoInDark)
{
    const BoxDecoration light = AppShadows::elevatedCard(Qt::white, QColor(0xFFE5E7EB), 14, Brightness::light);
    // Stops the test on a wrong count, since the index below could otherwise run past the end of
    // the list.
    ASSERT_EQ(light.shadows.size(), 3);
    // Compares the whole shadow, colour included: alpha 0x12 is 18 of 255, about 7%, while the
    // dark list below has 0x66, or 40%, and 0x33, or 20%.
    EXPECT_EQ(light.shadows[1], (BoxShadow{QColor::fromRgba(0x12000000), QPointF(0, 4), 14, -2}));
    EXPECT_EQ(light.radius, 14);
    EXPECT_EQ(light.borderWidth, 1);
    EXPECT_EQ(light.borderColor.rgba(), 0xFFE5E7EBu);

    const BoxDecoration dark = AppShadows::elevatedCard(QColor(0xFF1E293B), QColor(0xFF334155), 14, Brightness::dark);
    ASSERT_EQ(dark.shadows.size(), 2);
    EXPECT_EQ(dark.shadows[0], (BoxShadow{QColor::fromRgba(0x66000000), QPointF(0, 3), 14, -2}));
    EXPECT_EQ(dark.shadows[1], (BoxShadow{QColor::fromRgba(0x33000000), QPointF(0, 8), 24, -4}));
}

TEST(ThemeTest, ScopedThemeSwapsTheCurrentThemeForItsLifetime)
{
    // A precondition as much as a check: a test that left a dark theme current would make this
    // fail.
    EXPECT_FALSE(currentTheme().isDark());
    {
        // Named, so that it lives to the closing brace, where the earlier theme comes back; an
        // unnamed temporary would end with its own statement.
        ScopedTheme dark(AppTheme::dark());
        EXPECT_TRUE(currentTheme().isDark());
    }
    EXPECT_FALSE(currentTheme().isDark());
}

} // namespace
