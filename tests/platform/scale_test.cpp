// SPDX-License-Identifier: GPL-2.0-or-later
// The window's whole-number scale and the pointer in picture pixels.
#include <gtest/gtest.h>

#include "platform/scale.h"

namespace {

TEST(WindowScale, HalfTheScreenAtMost) {
    struct Case {
        int32_t screen_w, screen_h, scale;
    } cases[] = {
        {640, 480, 1},   {1024, 768, 1},  {1920, 1080, 1}, {2560, 1440, 1}, {2560, 1920, 2}, {3840, 2160, 2},
        {3840, 1920, 2}, {3839, 2160, 2}, {3840, 1919, 1}, {5120, 2880, 3}, {7680, 4320, 4}, {0, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::window_scale(c.screen_w, c.screen_h, 640, 480), c.scale) << c.screen_w << "x" << c.screen_h;
}

TEST(WindowScale, TheDesktopsScaleRaisesItAsFarAsTheScreenHolds) {
    struct Case {
        int32_t screen_w, screen_h, desktop, scale;
    } cases[] = {
        {2560, 1440, 0, 1}, {2560, 1440, 1, 1}, {2560, 1440, 2, 2},  // the laptop at 200 %
        {2560, 1440, 3, 3}, {2560, 1440, 4, 3},                      // 1920 by 1440 is what it holds
        {3840, 2160, 1, 2},                                          // never below half the screen
        {3840, 2160, 3, 3}, {3840, 2160, 5, 4}, {1920, 1080, 2, 2},
        {1366, 768, 2, 1},  {640, 480, 2, 1},   {600, 400, 3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::window_scale(c.screen_w, c.screen_h, 640, 480, c.desktop), c.scale)
            << c.screen_w << "x" << c.screen_h << " at the desktop's " << c.desktop;
}

TEST(DesktopScale, GdkScaleThenXftDpiThenTheDisplaysDpi) {
    struct Case {
        const char* gdk;
        double xft, display;
        int32_t scale;
    } cases[] = {
        {nullptr, 0, 0, 0},   {nullptr, 96, 0, 1},   {nullptr, 192, 0, 2},  {nullptr, 144, 0, 2},
        {nullptr, 143, 0, 1}, {nullptr, 120, 0, 1},  {nullptr, 288, 96, 3}, {nullptr, 0, 192, 2},
        {nullptr, 0, 100, 1}, {nullptr, 96, 300, 1},  // the desktop's setting over the screen's
        {"2", 96, 96, 2},     {"1", 192, 0, 1},      {"3", 0, 0, 3},        {"", 192, 0, 2},
        {"0", 192, 0, 2},     {"2.5", 192, 0, 2},    {"x", 0, 0, 0},        {"65", 0, 0, 0},
        {nullptr, -96, 0, 0}, {nullptr, 1e9, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::desktop_scale(c.gdk, c.xft, c.display), c.scale)
            << (c.gdk ? c.gdk : "(no GDK_SCALE)") << ", Xft.dpi " << c.xft << ", display " << c.display;
}

TEST(DesktopScale, XftDpiIsReadFromTheResources) {
    struct Case {
        const char* resources;
        double dpi;
    } cases[] = {
        {"", 0},
        {"Xft.dpi:\t192\n", 192},
        {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
        {"Xft.dpi: 120.5", 120.5},
        {"Xft.dpi :\t96\n", 96},
        {"Xft.dpix:\t192\nXXft.dpi:\t192\n*dpi:\t192\n", 0},
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t-5\n", 0},
        {"no colon here\nXft.dpi:\t288", 288},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::xft_dpi(c.resources), c.dpi) << c.resources;
}

TEST(WindowScale, PointerInPicturePixelsRoundsDown) {
    struct Case {
        int32_t window, scale, picture;
    } cases[] = {
        {0, 1, 0},   {7, 1, 7},   {-5, 1, -5}, {0, 2, 0},      {1, 2, 0},   {2, 2, 1},
        {-1, 2, -1}, {-2, 2, -1}, {-3, 2, -2}, {1279, 2, 639}, {-7, 3, -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::to_picture(c.window, c.scale), c.picture) << c.window << " at scale " << c.scale;
}

}  // namespace
