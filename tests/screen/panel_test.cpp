// SPDX-License-Identifier: GPL-2.0-or-later
// Framed panels: a red-tinted outline with rounded corners around a
// blue-only inside, combined with the picture underneath.
#include <gtest/gtest.h>

#include <vector>

#include "platform/surface.h"
#include "screen/screen.h"
#include "support/fixture.h"
#include "support/sheet.h"

namespace {

enum Kind { Untouched, Outline, Inside, Other };

Kind kind_at(int32_t x, int32_t y) {
    const uint32_t bg = background_at(x, y), now = gfx::get_pixel(x, y);
    if (now == bg) return Untouched;
    if (now == (bg | 0x0000FFu)) return Outline;  // red 255, green and blue kept
    if (now == (bg & 0xFF0000u)) return Inside;   // only blue kept
    return Other;
}

class PanelTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        paint_test_background();
    }
};

TEST_F(PanelTest, CentredPanelCoversItsCellsWithOutlineGapAndInside) {
    WDW(-1, -1, 21, 7);  // column 10, row 12: pixels 160..495 by 192..303
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) {
            const Kind k = kind_at(x, y);
            ASSERT_NE(k, Other) << x << "," << y << " " << dump_surface("panel");
            if (x < 160 || x > 495 || y < 192 || y > 303) {
                ASSERT_EQ(k, Untouched) << x << "," << y;
            }
        }
    // straight edges, the untouched pixel between outline and inside, corners
    EXPECT_EQ(kind_at(300, 192), Outline);
    EXPECT_EQ(kind_at(300, 193), Untouched);
    EXPECT_EQ(kind_at(300, 194), Inside);
    EXPECT_EQ(kind_at(160, 250), Outline);
    EXPECT_EQ(kind_at(161, 250), Untouched);
    EXPECT_EQ(kind_at(162, 250), Inside);
    EXPECT_EQ(kind_at(495, 250), Outline);
    EXPECT_EQ(kind_at(300, 303), Outline);
    EXPECT_EQ(kind_at(160, 192), Untouched);  // outside the rounded corner
    EXPECT_EQ(kind_at(495, 303), Untouched);
    EXPECT_EQ(kind_at(184, 192), Outline);  // where the corner meets the top edge
    EXPECT_EQ(kind_at(160, 216), Outline);  // and the left edge
    EXPECT_EQ(gfx::colour(), 0xFF0000u);    // blue is the colour left behind
    EXPECT_EQ(gfx::rop(), gfx::ROP_COPY);
}

// A flood fill from the middle over everything that is not outline must stay
// inside the panel's box: the outline is closed, corners included.
TEST_F(PanelTest, OutlineIsClosed) {
    WDW(-1, -1, 21, 7);
    std::vector<uint8_t> seen(640 * 480, 0);
    std::vector<std::pair<int, int>> todo{{327, 247}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= 640 || y >= 480 || seen[y * 640 + x]) continue;
        seen[y * 640 + x] = 1;
        if (kind_at(x, y) == Outline) continue;
        ASSERT_TRUE(x > 160 && x < 495 && y > 192 && y < 303) << "leak at " << x << "," << y;
        todo.push_back({x + 1, y});
        todo.push_back({x - 1, y});
        todo.push_back({x, y + 1});
        todo.push_back({x, y - 1});
    }
}

TEST_F(PanelTest, DrawingTwiceEqualsDrawingOnceEvenWhenCornersOverlap) {
    for (int32_t width : {21, 5}) {
        paint_test_background();
        WDW(2, 2, width, 7);
        const std::vector<uint32_t> once = gfx::current()->px;
        WDW(2, 2, width, 7);
        EXPECT_EQ(gfx::current()->px, once) << "width " << width;
        // the inside of a narrow panel has no seam along its middle row
        for (int32_t x = 32 + 2; x <= 32 + 16 * width - 3; ++x)
            EXPECT_EQ(kind_at(x, 32 + 56), Inside) << "width " << width << " x " << x;
    }
}

TEST_F(PanelTest, AlignmentCodes) {
    WDW(-2, -2, 10, 4);  // flush right and bottom: column 30, row 26
    EXPECT_EQ(kind_at(639, 26 * 16 + 32), Outline);
    EXPECT_EQ(kind_at(30 * 16 + 40, 479), Outline);
    EXPECT_EQ(kind_at(30 * 16 - 1, 26 * 16 + 32), Untouched);
}

}  // namespace
