/*
 * Checks twip-to-pixel conversion at 15 twips a pixel, rounded to nearest: 7 twips gives 0 and 8
 * gives 1.
 */
#include "forms/Twips.h"

#include <gtest/gtest.h>

using namespace tolvex::forms;

TEST(TwipsTest, FifteenTwipsAPixel) {
    const std::pair<int, int> cases[] = {{0, 0},      {15, 1},      {195, 13},   {1860, 124},
                                         {2385, 159}, {10995, 733}, {6045, 403}, {7, 0},
                                         {8, 1},      {-15, -1}};
    for (const auto& [twips, pixels] : cases)
        EXPECT_EQ(twipsToPixels(twips), pixels) << twips;
    // Each of left, top, width and height is converted on its own: 750 / 15 = 50.
    EXPECT_EQ(twipsRect(1860, 750, 2385, 195), QRect(124, 50, 159, 13));
}

// The outer size is 741 x 437 pixels (11115 / 15, 6555 / 15), so the frame takes 8 pixels across
// and 34 down.
TEST(TwipsTest, OuterSizeLeavesTheClientAreaOfAWindowsFrame) {
    // The upload windows: outer 11115 x 6555, client 10995 x 6045.
    EXPECT_EQ(clientSizeForOuterTwips(11115, 6555), QSize(733, 403));
}
