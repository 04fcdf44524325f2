#pragma once

// Geometry and title-bar rules of the main window. Pure functions without any window system, shared by the
// Win32 and the Qt backends.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::host {

struct Point
{
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Size
{
    int width = 0;
    int height = 0;
    friend bool operator==(const Size &, const Size &) = default;
};

// A rectangle as the window system proposes it: left/top inclusive, right/bottom exclusive.
struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect &, const Rect &) = default;
};

// Placement of the main window in logical pixels (96 DPI units) and its title.
inline constexpr Point kMainWindowOrigin{10, 10};
inline constexpr Size kMainWindowSize{414, 736};
inline constexpr std::string_view kMainWindowTitle{"Velmora"};

// The smallest outer size the user can drag the window to, in physical pixels at every DPI.
inline constexpr Size kMinimumTrackSize{320, 569};

// Width : height of the window while the user resizes it (9:16).
inline constexpr double kAspectRatio = 0.5625;

inline constexpr unsigned kBaseDpi = 96;

// The rectangle a window is created with on a monitor of `dpi`: origin and size each multiplied by
// dpi / 96 and truncated separately.
Rect scaledCreationRect(Point origin, Size size, unsigned dpi);

// The edge or corner that the user drags, numbered like the window system's sizing messages.
enum class SizingEdge : int {
    left = 1,
    right = 2,
    top = 3,
    topLeft = 4,
    topRight = 5,
    bottom = 6,
    bottomLeft = 7,
    bottomRight = 8,
};

// The 9:16 rule applied to a proposed outer rectangle. Dragging the top or bottom edge makes the width
// follow the height; every other edge value (sides, corners, unknown values) makes the height follow the
// width. Left and top never move.
Rect applyAspectRule(Rect proposed, int edge);

// Which edge a finished resize from `before` to `after` most likely dragged: a change of the height alone
// counts as the bottom edge, anything else as the right edge (the width leads). Used where the window
// system reports only the new size.
SizingEdge sizingEdgeForResize(Size before, Size after);

// The minimum client size in logical pixels on a screen with `devicePixelRatio`, so that the window never
// gets smaller than kMinimumTrackSize physical pixels. Rounded up.
Size minimumLogicalSize(double devicePixelRatio);

// The title bar decision from the user's "AppsUseLightTheme" value: dark (true) when it is 0, light
// (false) for any other value, and no change (none) when the value could not be read.
std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

} // namespace velmora::host
