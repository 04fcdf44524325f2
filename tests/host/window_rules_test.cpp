/*
 * Checks the window and console rules as plain functions of numbers, so no window, screen or
 * console is needed. Two value tables feed the parameterised tests, one for the creation rectangle
 * at a given DPI and one for the 9:16 sizing rule. The remaining tests call the rule functions
 * directly. Rectangles are written as left, top, right, bottom, so a size is the difference
 * between opposite edges.
 */
#include "core/console_rules.h"
#include "core/window_rules.h"

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

struct CreationCase
{
    unsigned dpi;
    Rect expected;
};

class ScaledCreationRectTest : public ::testing::TestWithParam<CreationCase>
{};

TEST_P(ScaledCreationRectTest, ScalesOriginAndSizeByDpiAndTruncatesEachProduct)
{
    EXPECT_EQ(scaledCreationRect(kMainWindowOrigin, kMainWindowSize, GetParam().dpi), GetParam().expected);
}

// At 120 DPI the scale is 1.25: the origin 12.5 becomes 12 and the width 517.5 becomes 517, so the
// right edge is 529. Scaling the edge itself (424 * 1.25) would give 530, which is why origin and
// size are written as separate terms.
INSTANTIATE_TEST_SUITE_P(Dpis, ScaledCreationRectTest,
                         ::testing::Values(CreationCase{96, {10, 10, 10 + 414, 10 + 736}},
                                           CreationCase{144, {15, 15, 15 + 621, 15 + 1104}},
                                           CreationCase{120, {12, 12, 12 + 517, 12 + 920}},
                                           // 10 * 1.0417 = 10.42 and 414 * 1.0417 = 431.25: each truncated
                                           CreationCase{100, {10, 10, 10 + 431, 10 + 766}},
                                           CreationCase{192, {20, 20, 20 + 828, 20 + 1472}}));

struct AspectCase
{
    // Printed on failure, because the generated test names carry only the case index.
    const char *name;
    Rect proposed;
    // A plain int rather than SizingEdge, so that a value such as 0 can be passed too.
    int edge;
    Rect expected;
};

class AspectRuleTest : public ::testing::TestWithParam<AspectCase>
{};

TEST_P(AspectRuleTest, KeepsNineBySixteenOnTheOuterRectangle)
{
    EXPECT_EQ(applyAspectRule(GetParam().proposed, GetParam().edge), GetParam().expected) << GetParam().name;
}

// The derived side is rounded to the nearest pixel and only the right or bottom coordinate moves,
// even when the left or top edge is dragged. For the top-left corner, width 320 gives 320 * 16 / 9
// = 568.9, hence 569 and a bottom of 5 + 569 = 574.
INSTANTIATE_TEST_SUITE_P(
    Edges, AspectRuleTest,
    ::testing::Values(
        AspectCase{"bottom edge to height 800 gives width 450", {10, 10, 424, 810}, int(SizingEdge::bottom),
                   {10, 10, 460, 810}},
        AspectCase{"right edge to width 400 gives height 711", {10, 10, 410, 746}, int(SizingEdge::right),
                   {10, 10, 410, 721}},
        AspectCase{"top edge: width follows, left and top stay", {50, 100, 464, 900}, int(SizingEdge::top),
                   {50, 100, 500, 900}},
        AspectCase{"left edge: height follows", {0, 0, 360, 600}, int(SizingEdge::left), {0, 0, 360, 640}},
        AspectCase{"bottom-right corner: height follows width", {0, 0, 450, 999}, int(SizingEdge::bottomRight),
                   {0, 0, 450, 800}},
        AspectCase{"top-left corner: height follows width", {5, 5, 325, 100}, int(SizingEdge::topLeft),
                   {5, 5, 325, 574}},
        AspectCase{"unknown edge value: height follows width", {0, 0, 414, 1}, 0, {0, 0, 414, 736}},
        AspectCase{"minimum width gives minimum height", {0, 0, 320, 400}, int(SizingEdge::right),
                   {0, 0, 320, 569}},
        AspectCase{"minimum height gives minimum width", {0, 0, 900, 569}, int(SizingEdge::bottom),
                   {0, 0, 320, 569}}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(AspectRuleTest, ARectangleThatFollowsTheRuleIsLeftAsItIs)
{
    // The Qt backend re-applies the rule to the size its own adjustment produced; it must be a fixed point
    // whichever edge the second pass assumes.
    for (int width = 200; width <= 3000; ++width) {
        // The height of 1 is arbitrary: with the right edge, height is computed from width alone.
        const Rect settled = applyAspectRule({0, 0, width, 1}, int(SizingEdge::right));
        // Rounding moves the height by at most half a pixel, which is under a third of a pixel in
        // width, so the width comes back: 400 gives 711, and 711 * 9 / 16 = 399.9 gives 400.
        ASSERT_EQ(applyAspectRule(settled, int(SizingEdge::bottom)), settled) << width;
        ASSERT_EQ(applyAspectRule(settled, int(SizingEdge::right)), settled) << width;
    }
}

TEST(SizingEdgeForResizeTest, AHeightChangeAloneIsTheBottomEdgeEverythingElseTheRight)
{
    EXPECT_EQ(sizingEdgeForResize({414, 736}, {414, 800}), SizingEdge::bottom);
    EXPECT_EQ(sizingEdgeForResize({414, 736}, {400, 736}), SizingEdge::right);
    // When both sides change, the width decides.
    EXPECT_EQ(sizingEdgeForResize({414, 736}, {500, 900}), SizingEdge::right);
    EXPECT_EQ(sizingEdgeForResize({414, 736}, {414, 736}), SizingEdge::right);
}

TEST(MinimumSizeTest, IsThreeTwentyByFiveSixtyNinePhysicalPixelsAtEveryScale)
{
    EXPECT_EQ(kMinimumTrackSize, (Size{320, 569}));
    EXPECT_EQ(minimumLogicalSize(1.0), (Size{320, 569}));
    EXPECT_EQ(minimumLogicalSize(1.5), (Size{214, 380})); // 213.3 and 379.3 rounded up
    // 569 / 2 = 284.5 goes up to 285; 284 would allow 568 physical pixels, one below the minimum.
    EXPECT_EQ(minimumLogicalSize(2.0), (Size{160, 285}));
    EXPECT_EQ(minimumLogicalSize(0.0), (Size{320, 569})); // an unknown ratio counts as 1
}

TEST(TitleBarThemeTest, DarkOnlyWhenAppsUseLightThemeIsZero)
{
    EXPECT_EQ(darkTitleBarFor(0u), std::optional<bool>(true));
    EXPECT_EQ(darkTitleBarFor(1u), std::optional<bool>(false));
    // Shows that the value is compared with zero, not with 1.
    EXPECT_EQ(darkTitleBarFor(2u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBarFor(std::nullopt), std::nullopt); // unreadable value: title bar left as it is
}

TEST(ConsoleDecisionTest, ParentConsoleFirstThenDebuggerConsoleElseNone)
{
    EXPECT_EQ(decideConsole(true, false), ConsoleAction::useParentConsole);
    EXPECT_EQ(decideConsole(true, true), ConsoleAction::useParentConsole);
    EXPECT_EQ(decideConsole(false, true), ConsoleAction::openDebugConsole);
    EXPECT_EQ(decideConsole(false, false), ConsoleAction::none);
}

} // namespace
} // namespace velmora::host
