// SPDX-License-Identifier: GPL-2.0-or-later
// The window's whole-number scale and the pointer in picture pixels.
#include <gtest/gtest.h>

#include "platform/scale.h"

namespace {

TEST(WindowScale, HalfTheScreenAtMost) {
    struct Case {
        int32_t screen_w, screen_h, scale;
    } cases[] = {
        {640, 480, 1},   {1024, 768, 1}, {1920, 1080, 1}, {2560, 1440, 1}, {2560, 1920, 2},
        {3840, 2160, 2}, {3840, 1920, 2}, {3839, 2160, 2}, {3840, 1919, 1}, {5120, 2880, 3},
        {7680, 4320, 4}, {0, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::window_scale(c.screen_w, c.screen_h, 640, 480), c.scale) << c.screen_w << "x" << c.screen_h;
}

TEST(WindowScale, PointerInPicturePixelsRoundsDown) {
    struct Case {
        int32_t window, scale, picture;
    } cases[] = {
        {0, 1, 0}, {7, 1, 7}, {-5, 1, -5}, {0, 2, 0}, {1, 2, 0}, {2, 2, 1},
        {-1, 2, -1}, {-2, 2, -1}, {-3, 2, -2}, {1279, 2, 639}, {-7, 3, -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::to_picture(c.window, c.scale), c.picture) << c.window << " at scale " << c.scale;
}

}  // namespace
