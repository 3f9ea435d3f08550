// SPDX-License-Identifier: GPL-2.0-or-later
// The picture loader: RLE8 and plain 8-bit pictures in their own colours,
// clipped to the drawing surface, and damaged pictures.
#include <gtest/gtest.h>

#include "state/globals.h"
#include "media/bmp.h"
#include "media/media.h"
#include "support/media_fixtures.h"
#include "platform/surface.h"
#include "support/fixture.h"

namespace {

const std::vector<uint32_t> kColours = {0x0A141E, 0xC80000, 0x00C800, 0x0000C8};
const RGB C0{10, 20, 30}, RED{200, 0, 0}, GREEN{0, 200, 0}, BLUE{0, 0, 200}, GREY{77, 77, 77};

// 4 by 3, stored bottom-up:
//   bottom row: a run of four red
//   middle row: a literal stretch green, blue, green (padded), then one blue
//   top row:    two blue, a delta one to the right, one green; end of bitmap
std::string rle_fixture() {
    const std::string px = std::string("\x04\x01\x00\x00", 4) + std::string("\x00\x03\x02\x03\x02\x00", 6) +
                           std::string("\x01\x03\x00\x00", 4) + std::string("\x02\x03\x00\x02\x01\x00", 6) +
                           std::string("\x01\x02\x00\x01", 4);
    return fx::bmp(4, 3, 1, kColours, px);
}

class PictureTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        gfx::set_colour(0x4D4D4D);
        gfx::rectangle(0, 0, 639, 479);
    }
};

TEST_F(PictureTest, Rle8PictureShowsInItsOwnColoursAndOnlyOverItsRectangle) {
    write_file("p.bmp", rle_fixture());
    int32_t top = 0, bottom = 0;
    gfx::take_changed_rows(gfx::current(), top, bottom);  // the grey is shown
    ASSERT_TRUE(media::load_picture("p.bmp"));
    // the window is told of the picture's rows, and only of them
    gfx::take_changed_rows(gfx::current(), top, bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 2);
    const RGB want[3][4] = {{BLUE, BLUE, C0, GREEN}, {GREEN, BLUE, GREEN, BLUE}, {RED, RED, RED, RED}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel_at(x, y), want[y][x]) << x << "," << y << " " << dump_surface("p");
    for (auto [x, y] : {std::pair{4, 0}, {4, 2}, {0, 3}, {3, 3}, {639, 479}}) EXPECT_EQ(pixel_at(x, y), GREY);
}

TEST_F(PictureTest, PlainPicturesBottomUpAndTopDown) {
    // Rows of 3 pixels are padded to 4 bytes.
    const std::string rows = std::string("\x01\x01\x01\x00", 4) + std::string("\x02\x03\x02\x00", 4);
    write_file("up.bmp", fx::bmp(3, 2, 0, kColours, rows));
    ASSERT_TRUE(media::load_picture("up.bmp"));
    EXPECT_EQ(pixel_at(0, 1), RED);
    EXPECT_EQ(pixel_at(1, 0), BLUE);
    write_file("down.bmp", fx::bmp(3, -2, 0, kColours, rows));
    ASSERT_TRUE(media::load_picture("down.bmp"));
    EXPECT_EQ(pixel_at(0, 0), RED);
    EXPECT_EQ(pixel_at(1, 1), BLUE);
    EXPECT_EQ(pixel_at(3, 0), GREY);
}

TEST_F(PictureTest, PictureLargerThanTheSurfaceIsCutAtItsEdges) {
    // 700 by 500, every row one run of 700 blue (as two runs) per line.
    std::string px;
    for (int r = 0; r < 500; ++r) px += std::string("\xFF\x03\xFF\x03\xBE\x03\x00\x00", 8);
    px += std::string("\x00\x01", 2);
    write_file("big.bmp", fx::bmp(700, 500, 1, kColours, px));
    ASSERT_TRUE(media::load_picture("big.bmp"));
    EXPECT_EQ(pixel_at(0, 0), BLUE);
    EXPECT_EQ(pixel_at(639, 479), BLUE);
    SURFACE* s = gfx::current();
    EXPECT_EQ(s->px.size(), 640u * 480u);
}

TEST_F(PictureTest, UnreadablePicturesDrawNothing) {
    const std::string good = rle_fixture();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not BM", "XM" + good.substr(2)},
        {"cut in the information header", good.substr(0, 40)},
        {"cut in the colour table", good.substr(0, 14 + 40 + 6)},
        {"4 bits per pixel",
         [&] {
             std::string b = good;
             b[28] = 4;
             return b;
         }()},
        {"RLE4 compression",
         [&] {
             std::string b = good;
             b[30] = 2;
             return b;
         }()},
        {"width 0", fx::bmp(0, 3, 1, kColours, good.substr(14 + 40 + 16))},
        {"height 0", fx::bmp(4, 0, 1, kColours, good.substr(14 + 40 + 16))},
        {"header size 12",
         [&] {
             std::string b = good;
             b[14] = 12;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        write_file("bad.bmp", c.bytes);
        EXPECT_FALSE(media::load_picture("bad.bmp")) << c.what;
        EXPECT_EQ(pixel_at(0, 0), GREY) << c.what;
    }
    EXPECT_FALSE(media::load_picture("missing.bmp"));
}

// Damaged pixel data is decoded as far as it goes and clipped: checked on
// the decoder with an 8 by 8 limit, so that anything written beyond the
// limit would show up in the size of the result (and in the sanitizers).
TEST(PictureDecode, DamagedPixelDataStaysInsideThePicture) {
    auto decode = [](const std::string& b, bmp::Picture& p) {
        return bmp::decode(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 8, 8, p);
    };
    bmp::Picture p;

    // A run past the right edge is dropped, not wrapped onto the next row.
    ASSERT_TRUE(decode(fx::bmp(4, 2, 1, kColours, std::string("\x0A\x01\x00\x00\x00\x01", 6)), p));
    EXPECT_EQ(p.px,
              (std::vector<uint32_t>{0x0A141E, 0x0A141E, 0x0A141E, 0x0A141E, 0xC80000, 0xC80000, 0xC80000, 0xC80000}));

    // Deltas past the top and the right, then more runs: nothing is drawn.
    ASSERT_TRUE(
        decode(fx::bmp(4, 2, 1, kColours, std::string("\x00\x02\xFF\xFF\x05\x02\x00\x02\x09\x00\x03\x03", 12)), p));
    EXPECT_EQ(p.px, std::vector<uint32_t>(8, 0x0A141E));

    // A literal stretch cut short by the end of the file, and an odd one
    // longer than the row.
    ASSERT_TRUE(decode(fx::bmp(4, 1, 1, kColours, std::string("\x00\x09\x01\x02\x03", 5)), p));
    EXPECT_EQ(p.px, (std::vector<uint32_t>{0xC80000, 0x00C800, 0x0000C8, 0x0A141E}));

    // Uncompressed data cut in the middle: the missing rows keep colour 0.
    ASSERT_TRUE(decode(fx::bmp(4, 2, 0, kColours, std::string("\x01\x01\x01\x01\x02", 5)), p));
    EXPECT_EQ(p.px[4], 0xC80000u);  // the bottom row, stored first
    EXPECT_EQ(p.px[0], 0x00C800u);
    EXPECT_EQ(p.px[1], 0x0A141Eu);

    // Indices past a short colour table are black.
    ASSERT_TRUE(decode(fx::bmp(2, 1, 1, {0x112233, 0x445566}, std::string("\x02\x07\x00\x01", 4)), p));
    EXPECT_EQ(p.px, (std::vector<uint32_t>{0, 0}));

    // A colour table declared with 1000 entries: the first 256 are used.
    std::vector<uint32_t> table(300, 0x010203);
    table[5] = 0xABCDEF;
    ASSERT_TRUE(decode(fx::bmp(1, 1, 1, table, std::string("\x01\x05\x00\x01", 4), 1000), p));
    EXPECT_EQ(p.px, std::vector<uint32_t>{0xABCDEF});

    // Absurd sizes cost no more than the limit.
    for (auto [w, h] : {std::pair{0x7FFFFFFF, 0x7FFFFFFF}, {0x7FFFFFFF, -0x7FFFFFFF}, {1, 0x7FFFFFFF}}) {
        for (uint32_t comp : {0u, 1u}) {
            ASSERT_TRUE(decode(fx::bmp(w, h, comp, kColours, std::string("\x03\x01\x00\x00\x03\x02", 6)), p));
            EXPECT_LE(p.w, 8);
            EXPECT_LE(p.h, 8);
            EXPECT_EQ(p.px.size(), size_t(p.w) * size_t(p.h));
        }
    }
}

}  // namespace
