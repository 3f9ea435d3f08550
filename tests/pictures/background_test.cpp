// SPDX-License-Identifier: GPL-2.0-or-later
// The background picture pelmora.bmp as the build made it: its format, a
// dark and calm area behind the controls, a panel area that keeps its blue,
// and a bright title above.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "bmp_reader.h"

namespace {

class Background : public ::testing::Test {
protected:
    static void SetUpTestSuite() { error = new std::string(load_bmp(DRAVELIN_BUILD_DIR "/assets/pelmora.bmp", pic)); }
    static void TearDownTestSuite() { delete error; }
    void SetUp() override { ASSERT_EQ(*error, "") << "pelmora.bmp made by the build"; }

    static double luma(uint32_t c) { return 0.3 * (c >> 16 & 255) + 0.59 * (c >> 8 & 255) + 0.11 * (c & 255); }

    struct Stats {
        double mean = 0, spread = 0, blue = 0, bright = 0;  // bright: share of pixels with luma > 200
    };
    static Stats stats(int x0, int y0, int x1, int y1) {
        Stats s;
        double sum2 = 0, n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const uint32_t c = pic.rgb(x, y);
                const double l = luma(c);
                s.mean += l, sum2 += l * l, n += 1;
                s.blue += c & 255;
                s.bright += l > 200;
            }
        s.mean /= n;
        s.spread = std::sqrt(sum2 / n - s.mean * s.mean);
        s.blue /= n;
        s.bright /= n;
        return s;
    }

    static Bmp pic;
    static std::string* error;
};
Bmp Background::pic;
std::string* Background::error = nullptr;

TEST_F(Background, IsA640By480Rle8BitmapWith256Colours) {
    EXPECT_EQ(pic.width, 640);
    EXPECT_EQ(pic.height, 480);
    EXPECT_EQ(pic.bits, 8);
    EXPECT_EQ(pic.compression, 1u);
    EXPECT_EQ(pic.info_size, 40u);
    EXPECT_EQ(pic.colours_used, 256u);
    EXPECT_EQ(pic.file_size, pic.bytes_read);
    // a picture, not a flat fill: most of the palette is in use
    std::set<uint8_t> used(pic.index.begin(), pic.index.end());
    EXPECT_GT(used.size(), 200u);
}

TEST_F(Background, AreaBehindTheControlsIsDarkAndCalm) {
    // buttons, description line and tiles: columns 22..38, rows 12..24
    const Stats s = stats(352, 192, 623, 399);
    EXPECT_LT(s.mean, 40) << "light block-font text needs a dark ground";
    EXPECT_LT(s.spread, 12) << "and a calm one";
    EXPECT_EQ(s.bright, 0);
}

TEST_F(Background, DialogPanelAreaKeepsSomeBlue) {
    // the panel shows only the blue of the picture: it must not turn black
    const Stats s = stats(160, 192, 495, 303);
    EXPECT_GT(s.blue, 25);
}

TEST_F(Background, TitleStandsBrightAboveTheControls) {
    const Stats title = stats(0, 0, 639, 185);
    EXPECT_GT(title.bright, 0.04);
    EXPECT_GT(title.spread, 40);
}

}  // namespace
