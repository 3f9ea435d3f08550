// SPDX-License-Identifier: GPL-2.0-or-later
// The whole-number scale at which the window shows the program's picture.
#pragma once

#include <algorithm>
#include <cstdint>

// The largest k for which a w by h picture shown k times as large takes at
// most half the screen's width and half its height; at least 1.
namespace platform {
inline int32_t window_scale(int32_t screen_w, int32_t screen_h, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return 1;
    return std::max<int32_t>(1, std::min(screen_w / (2 * w), screen_h / (2 * h)));
}
}  // namespace platform

// A window pixel coordinate in picture pixels: rounded down, also left of or
// above the window.
namespace platform {
inline int32_t to_picture(int32_t v, int32_t scale) {
    return v >= 0 ? v / scale : -((-v + scale - 1) / scale);
}
}  // namespace platform
