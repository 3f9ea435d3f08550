// SPDX-License-Identifier: GPL-2.0-or-later
// Colours, clearing, and the text colour tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "state/globals.h"
#include "platform/surface.h"
#include "screen/screen.h"
#include "support/fixture.h"

namespace {

using Colours = HeadlessTest;

void fill_pattern() {
    SURFACE* s = gfx::current();
    for (size_t i = 0; i < s->px.size(); ++i) s->px[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
}

RGB tile_pixel(const IMAGE& img, int32_t x, int32_t y) {
    const uint32_t p = img.px[static_cast<size_t>(y) * img.w + x];  // 0x00RRGGBB
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

TEST(ColourValue, ComponentsAreClampedThenCombined) {
    const struct {
        int32_t r, g, b;
        uint32_t value;
    } cases[] = {
        {-5, 300, 128, 0 + 256 * 255 + 65536 * 128},
        {0, 0, 0, 0},
        {255, 255, 255, 0xFFFFFF},
        {1, 2, 3, 1 + 256 * 2 + 65536 * 3},
        {256, -1, 255, 255 + 65536 * 255},
        {INT32_MIN, INT32_MAX, 1, 256 * 255 + 65536},
        {-1, 0, INT32_MAX, 65536 * 255},
    };
    for (const auto& c : cases) EXPECT_EQ(RGBC(c.r, c.g, c.b), c.value) << c.r << "," << c.g << "," << c.b;
}

TEST_F(Colours, CurrentColourAndSinglePixels) {
    COLR(10, 300, -2);
    EXPECT_EQ(gfx::colour(), RGBC(10, 255, 0));
    WHT();
    EXPECT_EQ(gfx::colour(), 0xFFFFFFu);
    BLK();
    EXPECT_EQ(gfx::colour(), 0u);

    COLR(1, 2, 3);
    PST(3, 4, -1, 256, 7);
    EXPECT_EQ(pixel_at(3, 4), (RGB{0, 255, 7}));
    EXPECT_EQ(gfx::colour(), RGBC(1, 2, 3)) << "PST must leave the current colour alone";
    PST(639, 479, 9, 8, 7);
    EXPECT_EQ(pixel_at(639, 479), (RGB{9, 8, 7}));
    PST(640, 0, 9, 8, 7);  // off the surface: nothing happens
    PST(-1, -1, 9, 8, 7);
}

// The program's text colour set.
constexpr const char* kSpec = "234-654-550-530-055-500";

TEST_F(Colours, ProgramColourSetFillsSlotsZeroToFive) {
    SETTRCOLOR(kSpec);
    for (int slot = 0; slot < 10; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        if (slot <= 5) {
            EXPECT_EQ(I_TRCOLOR[slot].w, 16);
            EXPECT_EQ(I_TRCOLOR[slot].h, 16);
        } else {
            EXPECT_TRUE(I_TRCOLOR[slot].empty());
        }
    }
    // Slot 0 (2 3 4): component 24 d + 9 s with the shade s of x + y.
    const struct {
        int32_t x, y;
        RGB want;
    } slot0[] = {
        {0, 0, {66, 90, 114}},                               // s = 2
        {15, 15, {30, 54, 78}},                              // s = 30 - 32 = -2
        {13, 0, {183, 207, 231}},                            // s = 15, the light diagonal
        {7, 6, {183, 207, 231}},  {14, 0, {174, 198, 222}},  // s = 30 - 16 = 14
        {0, 15, {165, 189, 213}},                            // s = 30 - 17 = 13
        {15, 14, {39, 63, 87}},                              // s = -1
        {5, 3, {138, 162, 186}},                             // s = 10
        {3, 5, {138, 162, 186}},
    };
    for (const auto& p : slot0) EXPECT_EQ(tile_pixel(I_TRCOLOR[0], p.x, p.y), p.want) << "pixel " << p.x << "," << p.y;

    // The ranges of every slot, as the colour table gives them.
    const struct {
        int lo[3], hi[3];
    } ranges[6] = {
        {{30, 54, 78}, {183, 207, 231}}, {{126, 102, 78}, {255, 255, 231}}, {{102, 102, 0}, {255, 255, 135}},
        {{102, 54, 0}, {255, 207, 135}}, {{0, 102, 102}, {135, 255, 255}},  {{102, 0, 0}, {255, 135, 135}},
    };
    for (int slot = 0; slot < 6; ++slot) {
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const RGB c = tile_pixel(I_TRCOLOR[slot], x, y);
                const int v[3] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(lo[k], ranges[slot].lo[k]) << "slot " << slot << " component " << k;
            EXPECT_EQ(hi[k], ranges[slot].hi[k]) << "slot " << slot << " component " << k;
        }
    }
}

TEST_F(Colours, ColourTilesLeaveTheSurfaceAndTheColourAsTheyWere) {
    fill_pattern();
    COLR(7, 77, 177);
    const std::vector<uint32_t> before = gfx::current()->px;
    SETTRCOLOR(kSpec);
    EXPECT_TRUE(gfx::current()->px == before) << "surface changed, see " << dump_surface("after");
    EXPECT_EQ(gfx::colour(), RGBC(7, 77, 177));
}

TEST_F(Colours, GroupNotStartingWithADigitUsesUpItsSlot) {
    // Slot 0 holds an earlier tile, which must survive.
    fill_pattern();
    gfx::capture(I_TRCOLOR[0], 100, 100, 107, 103);
    const IMAGE earlier = I_TRCOLOR[0];

    SETTRCOLOR("x00-550");
    EXPECT_EQ(I_TRCOLOR[0].w, earlier.w);
    EXPECT_EQ(I_TRCOLOR[0].h, earlier.h);
    EXPECT_TRUE(I_TRCOLOR[0].px == earlier.px);
    ASSERT_EQ(I_TRCOLOR[1].w, 16);
    EXPECT_EQ(tile_pixel(I_TRCOLOR[1], 0, 0), (RGB{138, 138, 18}));
    EXPECT_EQ(tile_pixel(I_TRCOLOR[1], 13, 0), (RGB{255, 255, 135}));
    EXPECT_EQ(tile_pixel(I_TRCOLOR[1], 15, 15), (RGB{102, 102, 0}));
    for (int slot = 2; slot < 10; ++slot) EXPECT_TRUE(I_TRCOLOR[slot].empty()) << slot;
}

TEST_F(Colours, MissingAndNonDigitComponentsCountZero) {
    // "55" at the end lacks its blue digit; "5x5" has a letter for green.
    SETTRCOLOR("5x5-55");
    EXPECT_EQ(tile_pixel(I_TRCOLOR[0], 0, 0), (RGB{138, 18, 138}));
    EXPECT_EQ(tile_pixel(I_TRCOLOR[1], 0, 0), (RGB{138, 138, 18}));
    EXPECT_TRUE(I_TRCOLOR[2].empty());
}

TEST_F(Colours, MoreThanTenGroupsStopAtSlotNine) {
    SETTRCOLOR("000-111-222-333-444-555-666-777-888-999-123-456");
    for (int slot = 0; slot < 10; ++slot) {
        ASSERT_EQ(I_TRCOLOR[slot].w, 16) << slot;
        const int v = 24 * slot + 18;  // pixel (0, 0), shade 2
        EXPECT_EQ(tile_pixel(I_TRCOLOR[slot], 0, 0), (RGB{v, v, v})) << slot;
    }
}

// The item table as the main screen leaves it: nine buttons and 35 song
// slots registered (the song names in their descriptions), one stale entry
// beyond them, and a filled cell cache.
constexpr int kItems = 44;

void fill_item_table() {
    SELNO = kItems;
    for (int i = 0; i <= kItems; ++i) {
        SEL_NAME[i] = "Item" + std::to_string(i);
        SEL_O[i] = SEL_LO[i] = SEL_LB[i] = SEL_B[i] = static_cast<uint8_t>(i + 1);
        SEL_TYPE[i] = i < 9 ? 0 : 1;
        SEL_X[i] = static_cast<uint8_t>(i % 40);
        SEL_Y[i] = static_cast<uint8_t>(20 + i / 40);
        SEL_DESC[i] = i >= 9 ? "Song " + std::to_string(i - 8) : "";
    }
    SEL_LDESC = 12;
    for (int c = 0; c < 40; ++c)
        for (int r = 0; r < 30; ++r) {
            SPEEDTR16[c][r][0] = 33;
            SPEEDTR16[c][r][1] = 2;
            gfx::capture(I_SPEEDTR16[c][r], 16 * c, 16 * r, 16 * c + 15, 16 * r + 15);
        }
}

void expect_item_table_reset() {
    EXPECT_EQ(SELNO, 0);
    EXPECT_EQ(SEL_LDESC, -1);
    for (int i = 0; i < kItems; ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(SEL_NAME[i], "");
        EXPECT_EQ(SEL_O[i] | SEL_LO[i] | SEL_LB[i] | SEL_B[i], 0);
        // kept: type, cell and description
        EXPECT_EQ(SEL_TYPE[i], i < 9 ? 0 : 1);
        EXPECT_EQ(SEL_X[i], i % 40);
        EXPECT_EQ(SEL_Y[i], 20 + i / 40);
        EXPECT_EQ(SEL_DESC[i], i >= 9 ? "Song " + std::to_string(i - 8) : "");
    }
    EXPECT_EQ(SEL_NAME[kItems], "Item44") << "only registered items are emptied";
    EXPECT_EQ(SEL_B[kItems], kItems + 1);
    int known = 0, captured = 0;
    for (int c = 0; c < 40; ++c)
        for (int r = 0; r < 30; ++r) {
            known += SPEEDTR16[c][r][0] != 255 || SPEEDTR16[c][r][1] != 255;
            captured += !I_SPEEDTR16[c][r].empty();
        }
    EXPECT_EQ(known, 0);
    EXPECT_EQ(captured, 0);
}

TEST_F(Colours, QuickClearForgetsItemsAndCellsButDrawsNothing) {
    fill_pattern();
    fill_item_table();
    const std::vector<uint32_t> before = gfx::current()->px;
    QUICK16CLR();
    EXPECT_TRUE(gfx::current()->px == before);
    expect_item_table_reset();
}

TEST_F(Colours, ClearCoversTheWholeSurfaceInTheCurrentColour) {
    for (const RGB c : {RGB{12, 34, 56}, RGB{0, 0, 0}}) {
        fill_pattern();
        fill_item_table();
        COLR(c.r, c.g, c.b);
        CLR();
        int wrong = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) wrong += !(pixel_at(x, y) == c);
        EXPECT_EQ(wrong, 0) << "colour " << c;
        expect_item_table_reset();
    }
}

}  // namespace
