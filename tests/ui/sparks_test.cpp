// SPDX-License-Identifier: GPL-2.0-or-later
// Sparkles, saved regions and the drawn pointer.
#include <gtest/gtest.h>

#include <vector>

#include "state/globals.h"
#include "platform/surface.h"
#include "screen/screen.h"
#include "support/fixture.h"
#include "support/sheet.h"
#include "ui/ui.h"

namespace {

class SparksTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        make_test_sheet();
        paint_test_background();
    }
};

// The size of sparkle 0 as drawn: the side of the square it paints, /2.
int drawn_size(int32_t cx, int32_t cy) {
    int size = 0;
    for (int f = 1; f <= 4; ++f)
        if (gfx::get_pixel(cx - 4 + 4 - f, cy - 4 + 4 - f) != background_at(cx - f, cy - f)) size = f;
    return size;
}

TEST_F(SparksTest, SparkleLivesFourteenFramesGrowingAndShrinking) {
    OKMOUSECURSOR = 0;
    SPARK_TIMER = 0;
    ADDSPARK(100, 100, 1);  // started in a frame whose timer is 0
    std::vector<int> sizes;
    const std::vector<uint32_t> clean = gfx::current()->px;
    ui::sprite_pass();
    EXPECT_EQ(drawn_size(100, 100), 0);  // not drawn in the frame it starts
    POPREGIONS();
    for (int frame = 1; frame <= 15; ++frame) {
        SPARK_TIMER = (SPARK_TIMER + 1) % 2;
        ui::sprite_pass();
        sizes.push_back(drawn_size(100, 100));
        POPREGIONS();
        EXPECT_EQ(gfx::current()->px, clean) << "frame " << frame;
    }
    EXPECT_EQ(sizes, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 2, 2, 1, 1, 0}));
    EXPECT_EQ(SPARK_S[255], 0);
}

TEST_F(SparksTest, AddSparkTakesTheHighestFreeSlotOrSlotZero) {
    ADDSPARK(10, 20, 3);
    EXPECT_EQ(SPARK_S[255], -3);
    EXPECT_EQ(SPARK_X[255], 6);
    EXPECT_EQ(SPARK_Y[255], 16);
    EXPECT_LT(SPARK_C[255], 8);
    for (int i = 0; i < 256; ++i) SPARK_S[i] = 5;
    ADDSPARK(50, 50, 1);
    EXPECT_EQ(SPARK_S[0], -1);
    EXPECT_EQ(SPARK_X[0], 46);
}

TEST_F(SparksTest, RegionsRestoreTheSurfaceAtEveryEdge) {
    OKMOUSECURSOR = 1;
    const std::vector<uint32_t> clean = gfx::current()->px;
    const int32_t places[][2] = {{300, 200}, {632, 472}, {639, 479}, {700, 900}, {-10, -10}, {-3, 470}};
    for (const auto& p : places) {
        M_X = p[0];
        M_Y = p[1];
        for (int i = 0; i < 7; ++i) ADDSPARK(p[0] + 3 * i, p[1] - 2 * i, 1);
        for (int frame = 0; frame < 4; ++frame) {
            SPARK_TIMER = (SPARK_TIMER + 1) % 2;
            ui::sprite_pass();
            POPREGIONS();
            ASSERT_EQ(gfx::current()->px, clean) << "pointer at " << p[0] << "," << p[1] << " frame " << frame;
            EXPECT_EQ(REGIONNO, 0);
        }
    }
}

TEST_F(SparksTest, PointerIsDrawnByMaskAndImage) {
    OKMOUSECURSOR = 1;
    M_X = 200;
    M_Y = 100;
    ui::sprite_pass();
    EXPECT_EQ(gfx::get_pixel(200, 100), 0xFFFFFFu);                // the pointer's shape
    EXPECT_EQ(gfx::get_pixel(215, 100), background_at(215, 100));  // outside it
    EXPECT_EQ(REGIONNO, 1);
    POPREGIONS();
    OKMOUSECURSOR = 0;
    ui::sprite_pass();
    EXPECT_EQ(REGIONNO, 0);
    EXPECT_EQ(gfx::get_pixel(200, 100), background_at(200, 100));
}

}  // namespace
