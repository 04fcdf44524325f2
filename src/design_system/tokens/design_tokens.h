#pragma once

#include <QRgb>

// The one table of literal design values shared by every custom-painted widget. Values that differ
// between the light and the dark theme live in AppTheme; what stays the same in both lives here.
// Colours are 32-bit ARGB, sizes logical pixels.
namespace velmora::design::tokens {

// Fixed colours.
inline constexpr QRgb kBrandBlue = 0xFF246BFD;        // light seed, focus borders, selected tabs, info text
inline constexpr QRgb kLightBlue = 0xFF4F8CFF;        // secondary role, dark primary
inline constexpr QRgb kInk = 0xFF1A1A1A;              // main text of the light theme
inline constexpr QRgb kMuted = 0xFF9CA3AF;            // muted text and outlines
inline constexpr QRgb kCaption = 0xFF6B7280;          // field captions, unselected tab text
inline constexpr QRgb kHairline = 0xFFE5E7EB;         // hairline borders of cards and chart frames
inline constexpr QRgb kChartPanel = 0xFFF8FAFC;       // chart panel background
inline constexpr QRgb kPaleBlue = 0xFFE8F0FF;         // light navigation indicator, info background
inline constexpr QRgb kSignInGrey = 0xFF757684;       // sign-in icons and captions
inline constexpr QRgb kSignInBorder = 0xFFC4C5D5;     // light border of the sign-in form
inline constexpr QRgb kCanvasLight = 0xFFF7F8FA;      // root canvas background, light
inline constexpr QRgb kCanvasDark = 0xFF0F172A;       // root canvas background, dark
inline constexpr QRgb kCallNavBar = 0xFF121212;       // dark navigation bar of call and meeting screens
inline constexpr QRgb kDanger = 0xFFEF4444;           // error role of both themes
inline constexpr QRgb kSlate800 = 0xFF1E293B;         // dark surfaces
inline constexpr QRgb kSlate700 = 0xFF334155;         // dark hairlines and containers
inline constexpr QRgb kSlate400 = 0xFF94A3B8;         // dark muted text and outlines
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;          // dark main text
inline constexpr QRgb kScrim = 0x8A000000;            // modal barrier (black at 54%)

// Radii.
inline constexpr qreal kRadiusInput = 4;
inline constexpr qreal kRadiusButton = 6;
inline constexpr qreal kRadiusCard = 8;
inline constexpr qreal kRadiusDialog = 12;
inline constexpr qreal kRadiusSheet = 28;
inline constexpr qreal kRadiusSnackBar = 8;          // plain snackbars
inline constexpr qreal kRadiusSnackBarStandard = 10;
inline constexpr qreal kRadiusSnackBarEmphasis = 12;
inline constexpr qreal kRadiusStatusTag = 4;

// Heights and spacing.
inline constexpr int kButtonMinHeight = 44;
inline constexpr int kTopBarHeight = 56;
inline constexpr int kPageHorizontalPadding = 16;
inline constexpr int kSnackBarMargin = 12;
inline constexpr int kIconSize = 24;
inline constexpr int kSheetHandleWidth = 32;
inline constexpr int kSheetHandleHeight = 4;
inline constexpr int kSheetHandleArea = 36;
inline constexpr int kSheetMaxWidth = 640;
inline constexpr int kDialogMinWidth = 280;
inline constexpr int kDialogMaxWidth = 560;
inline constexpr int kDialogInsetHorizontal = 40;
inline constexpr int kDialogInsetVertical = 24;

// Root canvas dot grid.
inline constexpr qreal kDotRadius = 1;
inline constexpr int kDotSpacingNarrow = 24;
inline constexpr int kDotSpacingMedium = 28;   // from 600 px wide
inline constexpr int kDotSpacingWide = 32;     // from 1200 px wide
inline constexpr int kDotGridMediumWidth = 600;
inline constexpr int kDotGridWideWidth = 1200;

// Text: the families tried in order; Qt falls back per glyph (CJK glyphs come from the CJK faces).
inline constexpr const char *kFontFamilies[] = {
    "Segoe UI", "Microsoft YaHei UI", "Noto Sans", "Noto Sans CJK SC", "WenQuanYi Micro Hei", "DejaVu Sans",
};
inline constexpr const char *kMonospaceFamilies[] = {"Consolas", "DejaVu Sans Mono", "monospace"};

} // namespace velmora::design::tokens
