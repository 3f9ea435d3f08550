// SPDX-License-Identifier: GPL-2.0-or-later
// The block-font renderer, checked pixel by pixel against values worked out
// from the drawing rules: the glyph shows its colour tile, a one-pixel black
// shadow right and down, and the background everywhere else.
#include <gtest/gtest.h>

#include "state/globals.h"
#include "platform/surface.h"
#include "screen/screen.h"
#include "support/fixture.h"
#include "support/sheet.h"

namespace {

const char* const kColours = "234-654-550-530-055-500";

uint32_t tile_pixel(int32_t slot, int32_t x, int32_t y) {
    static const int digits[6][3] = {{2, 3, 4}, {6, 5, 4}, {5, 5, 0}, {5, 3, 0}, {0, 5, 5}, {5, 0, 0}};
    int32_t s = x + y + 2;
    if (s > 15) s = 30 - s;
    return RGBC(24 * digits[slot][0] + 9 * s, 24 * digits[slot][1] + 9 * s, 24 * digits[slot][2] + 9 * s);
}

// What a cell holds once glyph g in colour slot `slot` is drawn over the
// test background.
uint32_t expected(int32_t c, int32_t r, int32_t g, int32_t slot, int32_t x, int32_t y) {
    if (glyph_bit(g, x, y)) return tile_pixel(slot, x, y);
    if (glyph_bit(g, x - 1, y - 1)) return 0;
    return background_at(16 * c + x, 16 * r + y);
}

class RenderTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        make_test_sheet();
        SETTRCOLOR(kColours);
        paint_test_background();
        QUICK16CLR();
    }

    // Checks the 16x16 cell against the expected glyph; returns the count of
    // wrong pixels and names the first one.
    int wrong_pixels(int32_t c, int32_t r, int32_t g, int32_t slot) {
        int wrong = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const uint32_t want = expected(c, r, g, slot, x, y);
                const uint32_t got = gfx::get_pixel(16 * c + x, 16 * r + y);
                if (want != got && wrong++ == 0)
                    ADD_FAILURE() << "cell (" << c << "," << r << ") pixel (" << x << "," << y << "): want " << std::hex
                                  << want << " got " << got << "; surface at " << dump_surface("render");
            }
        return wrong;
    }
};

TEST_F(RenderTest, GlyphInSlotZeroShowsTileShadowAndBackground) {
    TR16(5, 3, "A");
    EXPECT_EQ(wrong_pixels(5, 3, 'A' - 32, 0), 0);
    // the neighbours are untouched
    EXPECT_EQ(gfx::get_pixel(16 * 4 + 15, 48 + 8), background_at(79, 56));
    EXPECT_EQ(gfx::get_pixel(16 * 6, 48 + 8), background_at(96, 56));
    EXPECT_EQ(SPEEDTR16[5][3][0], 'A' - 32);
    EXPECT_EQ(SPEEDTR16[5][3][1], 0);
}

TEST_F(RenderTest, CentredTextInColourTwoStartsAtColumnEighteen) {
    TR16(-1, 14, "~2Okay");
    const char* word = "Okay";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wrong_pixels(18 + i, 14, word[i] - 32, 2), 0) << "letter " << word[i];
        EXPECT_EQ(SPEEDTR16[18 + i][14][1], 2);
    }
    EXPECT_EQ(SPEEDTR16[17][14][0], 255);
    EXPECT_EQ(SPEEDTR16[22][14][0], 255);
}

TEST_F(RenderTest, RightAlignedTextEndsAtColumnThirtyEight) {
    TR16(-2, 2, "abc");
    EXPECT_EQ(SPEEDTR16[36][2][0], 'a' - 32);
    EXPECT_EQ(SPEEDTR16[38][2][0], 'c' - 32);
    EXPECT_EQ(SPEEDTR16[39][2][0], 255);
}

TEST_F(RenderTest, UnchangedTextIsNotRedrawnButAnotherColourIs) {
    TR16(3, 3, "Hi");
    // a mark inside the first cell shows whether the cell is drawn again
    gfx::set_pixel(48 + 14, 48 + 14, 0x123456);
    TR16(3, 3, "Hi");
    EXPECT_EQ(gfx::get_pixel(48 + 14, 48 + 14), 0x123456u);
    TR16(3, 3, "~1Hi");
    EXPECT_EQ(wrong_pixels(3, 3, 'H' - 32, 1), 0);
    EXPECT_EQ(wrong_pixels(4, 3, 'i' - 32, 1), 0);
}

TEST_F(RenderTest, ShorterTextPaddedWithBlanksRestoresTheBackground) {
    TR16(10, 8, "ab");
    TR16(10, 8, "a ");
    EXPECT_EQ(wrong_pixels(10, 8, 'a' - 32, 0), 0);
    EXPECT_EQ(wrong_pixels(11, 8, 0, 0), 0);  // a blank is the bare background
}

TEST_F(RenderTest, CharacterAfterColourCodeIsNeverAnotherCode) {
    TR16(0, 0, "~1~2x");
    EXPECT_EQ(wrong_pixels(0, 0, '~' - 32, 1), 0);
    EXPECT_EQ(wrong_pixels(1, 0, '2' - 32, 1), 0);
    EXPECT_EQ(wrong_pixels(2, 0, 'x' - 32, 1), 0);
}

TEST_F(RenderTest, DoubledMarkupCharactersDrawThemselves) {
    TR16(0, 1, "__~~");
    EXPECT_EQ(SPEEDTR16[0][1][0], '_' - 32);
    EXPECT_EQ(SPEEDTR16[1][1][0], '~' - 32);
    EXPECT_EQ(SELNO, 0);
}

TEST_F(RenderTest, ButtonMarkersRegisterItemsAndDrawTheirTiles) {
    TR16(22, 12, "_1play _1stop _1name");
    ASSERT_EQ(SELNO, 3);
    const char* names[] = {"Play", "Stop", "Name"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SEL_TYPE[i], 0);
        EXPECT_EQ(SEL_X[i], 22 + 6 * i);
        EXPECT_EQ(SEL_Y[i], 12);
        EXPECT_EQ(SEL_NAME[i], names[i]);
        EXPECT_EQ(gfx::get_pixel(16 * (22 + 6 * i) + 7, 192 + 7), tile_colour(96));  // tile 128
        // the label follows, its first letter in capitals on screen too
        EXPECT_EQ(wrong_pixels(23 + 6 * i, 12, names[i][0] - 32, 0), 0);
    }
    // a tile is drawn again every time and the items registered again
    gfx::set_pixel(16 * 22 + 3, 192 + 3, 0x010203);
    TR16(22, 12, "_1play _1stop _1name");
    EXPECT_EQ(gfx::get_pixel(16 * 22 + 3, 192 + 3), tile_colour(96));
    EXPECT_EQ(SELNO, 6);
}

TEST_F(RenderTest, SongSlotMarkerRegistersAnUnnamedTile) {
    TR16(22, 20, "_2");
    ASSERT_EQ(SELNO, 1);
    EXPECT_EQ(SEL_TYPE[0], 1);
    EXPECT_EQ(SEL_NAME[0], "");
    EXPECT_EQ(gfx::get_pixel(16 * 22 + 5, 320 + 9), tile_colour(132 - 32));
}

TEST_F(RenderTest, TextOutsideTheGridAndOddCodesAreHarmless) {
    TR16(38, 29, "abcdef");  // runs past column 39
    TR16(-50, 40, "abc");
    TR16(0, 0, std::string("\x01\xff\xe9", 3));  // control character and high letters
    EXPECT_EQ(SPEEDTR16[39][29][0], 'b' - 32);
    EXPECT_EQ(SPEEDTR16[0][0][0], 0);         // a control character shows as a blank
    EXPECT_EQ(SPEEDTR16[2][0][0], 'e' - 32);  // an accented letter shows as its letter
    // item markers beyond the table's 256 entries are not registered
    std::string many;
    for (int i = 0; i < 300; ++i) many += "_2 ";
    TR16(-300, 5, many);
    EXPECT_EQ(SELNO, 256);
}

TEST_F(RenderTest, ResetCacheCapturesWhatTheSurfaceShowsNow) {
    TR16(1, 1, "Q");
    gfx::set_colour(0x00FF00);
    gfx::rectangle(0, 0, 100, 100);
    QUICK16CLR();
    TR16(1, 1, "Q");
    // the new background is the green fill
    EXPECT_EQ(gfx::get_pixel(16 + 14, 16 + 1), 0x00FF00u);
}

}  // namespace
