/*
 * Checks that the bar height is 56 plus the bottom inset, and that a null widget counts as having
 * no inset.
 */
#include "screen_kit/main_nav_reserve_strip.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace velmora::kit {
namespace {

TEST(MainNavReserveStrip, BarHeightAddsTheBottomInset)
{
    EXPECT_EQ(MainNavReserveStrip::barHeight(0.0), 56);
    EXPECT_EQ(MainNavReserveStrip::barHeight(34.0), 90);
    EXPECT_EQ(MainNavReserveStrip::barHeight(static_cast<const QWidget *>(nullptr)), 56);
}

} // namespace
} // namespace velmora::kit
