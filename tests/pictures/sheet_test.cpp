// SPDX-License-Identifier: GPL-2.0-or-later
// The glyph and sprite sheet system.bmp as the build made it: its format, the
// glyphs, the tiles, the sparkles with their masks and the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "bmp_reader.h"
#include "platform/formats/psf.h"

namespace {

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;
int red_of(uint32_t c) { return c >> 16 & 255; }
int green_of(uint32_t c) { return c >> 8 & 255; }
int blue_of(uint32_t c) { return c & 255; }

class Sheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { error = new std::string(load_bmp(DRAVELIN_BUILD_DIR "/assets/system.bmp", sheet)); }
    static void TearDownTestSuite() { delete error; }
    void SetUp() override { ASSERT_EQ(*error, "") << "system.bmp made by the build"; }

    // Pixel (x, y) of the cell of character code 32..159.
    static uint32_t glyph(int code, int x, int y) {
        return sheet.rgb(16 * ((code - 32) % 16) + x, 16 + 16 * ((code - 32) / 16) + y);
    }
    static uint32_t sprite(int k, int x, int y) { return sheet.rgb(8 * k + x, 144 + y); }

    static Bmp sheet;
    static std::string* error;
};
Bmp Sheet::sheet;
std::string* Sheet::error = nullptr;

TEST_F(Sheet, IsA416By288Rle8BitmapWithAtMost256Colours) {
    EXPECT_EQ(sheet.width, 416);
    EXPECT_EQ(sheet.height, 288);
    EXPECT_EQ(sheet.bits, 8);
    EXPECT_EQ(sheet.compression, 1u);
    EXPECT_EQ(sheet.info_size, 40u);
    EXPECT_LE(sheet.colours_used, 256u);
    EXPECT_EQ(sheet.data_offset, 54u + 4u * sheet.colours_used);
    EXPECT_EQ(sheet.file_size, sheet.bytes_read);
}

TEST_F(Sheet, EverythingOutsideTheUsedPlacesIsBlack) {
    auto used = [](int x, int y) {
        if (y >= 16 && y < 144 && x < 256) return true;             // glyphs and tiles
        if (y >= 144 && y < 152 && x < 288) return true;            // sparkles and masks
        if (y >= 32 && y < 48 && x >= 384 && x < 416) return true;  // pointer and mask
        return false;
    };
    int stray = 0;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 416; ++x)
            if (!used(x, y) && sheet.rgb(x, y) != BLACK) ++stray;
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(sheet.rgb(0, 0), BLACK);  // the corner square the colour tiles are made on
}

TEST_F(Sheet, GlyphsArePureWhiteOnBlackAndSpaceIsEmpty) {
    for (int code = 32; code <= 127; ++code) {
        int white = 0, other = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t c = glyph(code, x, y);
                white += c == WHITE;
                other += c != WHITE && c != BLACK;
            }
        EXPECT_EQ(other, 0) << "code " << code;
        if (code == 32) {
            EXPECT_EQ(white, 0) << "space";
        } else {
            EXPECT_GT(white, 0) << "code " << code;
        }
    }
}

TEST_F(Sheet, PrintableGlyphsAreTheConsoleFontAtDoubleSizeInCodeOrder) {
    const PsfFont font = psf::load("/usr/share/consolefonts/Lat15-VGA8.psf.gz");
    ASSERT_TRUE(font.ok());
    for (int code = 33; code <= 126; ++code) {
        if (code == 124) continue;
        const int g = font.index_of(static_cast<uint32_t>(code));
        ASSERT_GE(g, 0);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) wrong += (glyph(code, x, y) == WHITE) != font.bit(g, x / 2, y / 2);
        EXPECT_EQ(wrong, 0) << "code " << code << " ('" << static_cast<char>(code) << "')";
    }
}

TEST_F(Sheet, TriangleAndFaceLeaveTheShadowRowAndColumnFree) {
    for (int code : {124, 127})
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(glyph(code, 15, i), BLACK) << code;
            EXPECT_EQ(glyph(code, i, 15), BLACK) << code;
        }
    // the triangle points up (wider at the bottom) and is filled on one side
    auto count = [&](int code, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += glyph(code, x, y) == WHITE;
        return n;
    };
    EXPECT_GT(count(124, 0, 15, 8, 15), 2 * count(124, 0, 15, 0, 7));
    EXPECT_GT(count(124, 0, 7, 0, 15), count(124, 8, 15, 0, 15) + 8);
    // the face is mirror-symmetric, with dark eyes inside the white disc
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) EXPECT_EQ(glyph(127, x, y), glyph(127, 14 - x, y)) << x << "," << y;
    EXPECT_EQ(glyph(127, 7, 1), WHITE);
    EXPECT_EQ(glyph(127, 4, 4), BLACK);
    EXPECT_EQ(glyph(127, 7, 4), WHITE);
}

TEST_F(Sheet, TilesShowTheirStatesInTheirColours) {
    const uint32_t up = glyph(128, 7, 8), pressed = glyph(129, 7, 8);
    EXPECT_TRUE(red_of(up) > green_of(up) + 60 && blue_of(up) > green_of(up) + 60)
        << std::hex << up << " purple button";
    EXPECT_TRUE(red_of(pressed) >= 200 && green_of(pressed) >= 200 && blue_of(pressed) >= 200) << std::hex << pressed;
    for (int code : {132, 133}) {
        const uint32_t c = glyph(code, 3, 4);
        EXPECT_TRUE(blue_of(c) > red_of(c) + 80 && blue_of(c) > green_of(c) + 40)
            << std::hex << c << " blue slot " << std::dec << code;
    }
    const uint32_t current = glyph(134, 3, 4);
    EXPECT_TRUE(red_of(current) >= 200 && green_of(current) >= 200 && blue_of(current) >= 200) << std::hex << current;
    // the played slot is the unplayed one with a red stroke from corner to corner
    auto red = [](uint32_t c) { return red_of(c) >= 200 && green_of(c) < 60 && blue_of(c) < 60; };
    int red_played = 0, red_unplayed = 0, differ_off_stroke = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            red_played += red(glyph(133, x, y));
            red_unplayed += red(glyph(132, x, y));
            if (std::abs(x + y - 15) > 1) differ_off_stroke += glyph(133, x, y) != glyph(132, x, y);
        }
    EXPECT_TRUE(red(glyph(133, 2, 13)) && red(glyph(133, 7, 8)) && red(glyph(133, 13, 2)));
    EXPECT_GE(red_played, 20);
    EXPECT_EQ(red_unplayed, 0);
    EXPECT_EQ(differ_off_stroke, 0);
    // the two notes are each other's negative, white ink on black first
    int ink = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t a = glyph(142, x, y), b = glyph(143, x, y);
            ASSERT_TRUE((a == WHITE && b == BLACK) || (a == BLACK && b == WHITE)) << x << "," << y;
            ink += a == WHITE;
        }
    EXPECT_GT(ink, 20);
    EXPECT_LT(ink, 128);
    EXPECT_EQ(glyph(142, 0, 0), BLACK);
    // the unused tiles are black
    for (int code = 130; code <= 159; ++code) {
        if (code >= 132 && code <= 134) continue;
        if (code == 142 || code == 143) continue;
        int lit = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) lit += glyph(code, x, y) != BLACK;
        EXPECT_EQ(lit, 0) << "tile " << code;
    }
}

TEST_F(Sheet, EachMaskIsBlackExactlyUnderItsSparkles) {
    for (int f = 1; f <= 4; ++f) {
        const int mask = 31 + f;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t m = sprite(mask, x, y);
                ASSERT_TRUE(m == BLACK || m == WHITE) << "mask " << mask;
                for (int c = 0; c < 8; ++c)
                    EXPECT_EQ(sprite(4 * c + f - 1, x, y) != BLACK, m == BLACK)
                        << "colour " << c << " size " << f << " at " << x << "," << y;
            }
    }
}

TEST_F(Sheet, SparklesGrowFromADotAndHaveTheirColours) {
    auto lit = [&](int k) {
        int n = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) n += sprite(k, x, y) != BLACK;
        return n;
    };
    EXPECT_EQ(lit(0), 1);
    EXPECT_LT(lit(0), lit(1));
    EXPECT_LT(lit(1), lit(2));
    EXPECT_LT(lit(2), lit(3));
    // the centre sits on the pointer's hot spot: the image is drawn at x - 4, y - 4
    EXPECT_NE(sprite(0, 4, 4), BLACK);

    struct Hue {
        const char* name;
        bool (*is)(double r, double g, double b);
    };
    const Hue hues[8] = {
        {"magenta", [](double r, double g, double b) { return r > g + 60 && b > g + 60; }},
        {"red", [](double r, double g, double b) { return r > g + 80 && r > b + 80; }},
        {"orange", [](double r, double g, double b) { return r > g + 30 && g > b + 30; }},
        {"yellow", [](double r, double g, double b) { return r > b + 80 && g > b + 80 && std::abs(r - g) < 40; }},
        {"green", [](double r, double g, double b) { return g > r + 80 && g > b + 60; }},
        {"blue", [](double r, double g, double b) { return b > r + 60 && b > g + 40; }},
        {"grey", [](double r, double g, double b) { return std::abs(r - g) < 20 && std::abs(g - b) < 20 && r > 40; }},
        {"teal", [](double r, double g, double b) { return g > r + 60 && b > r + 60; }},
    };
    for (int c = 0; c < 8; ++c) {
        double r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t p = sprite(4 * c + 1, x, y);  // size 2
                if (p == BLACK) continue;
                r += red_of(p), g += green_of(p), b += blue_of(p), n += 1;
            }
        ASSERT_GT(n, 0);
        EXPECT_TRUE(hues[c].is(r / n, g / n, b / n)) << hues[c].name << ": " << r / n << " " << g / n << " " << b / n;
    }
}

TEST_F(Sheet, PointerDrawnByMaskAndImageShowsAWhiteArrowWithBlackOutline) {
    int shape = 0, fill = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t img = sheet.rgb(384 + x, 32 + y), mask = sheet.rgb(400 + x, 32 + y);
            ASSERT_TRUE(mask == BLACK || mask == WHITE);
            if (img != BLACK) {
                EXPECT_EQ(mask, BLACK) << "image outside the mask at " << x << "," << y;
            }
            shape += mask == BLACK;
            fill += img == WHITE;
            // drawn over two different backgrounds as the frame does: AND, then OR
            for (uint32_t bg : {0x808080u, 0x3366CCu}) {
                const uint32_t out = (bg & mask) | img;
                if (mask == WHITE) {
                    EXPECT_EQ(out, bg);
                } else {
                    EXPECT_TRUE(out == WHITE || out == BLACK) << x << "," << y;
                }
            }
        }
    EXPECT_EQ(sheet.rgb(400, 32), BLACK) << "the hot spot is part of the arrow";
    EXPECT_GT(fill, 20);
    EXPECT_GT(shape, fill + 15) << "the black outline is part of the shape";
    // the shape stays in the top-left, as an arrow from the hot spot does
    EXPECT_EQ(sheet.rgb(400 + 15, 32), WHITE);
    EXPECT_EQ(sheet.rgb(400, 32 + 15), WHITE);
}

}  // namespace
