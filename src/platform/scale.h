// SPDX-License-Identifier: GPL-2.0-or-later
// The whole-number scale at which the window and the boxes show the
// program's pictures, and the desktop's own scale setting it honours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

// The scale a w by h picture is shown at: the largest k for which it takes
// at most half the screen's width and half its height, or the desktop's own
// scale (desktop_scale, 0 for none) where that is larger, but never larger
// than the screen holds; at least 1.
namespace platform {
inline int32_t window_scale(int32_t screen_w, int32_t screen_h, int32_t w, int32_t h, int32_t desktop = 0) {
    if (w <= 0 || h <= 0) return 1;
    const int32_t half = std::min(screen_w / (2 * w), screen_h / (2 * h));
    const int32_t whole = std::min(screen_w / w, screen_h / h);
    return std::max<int32_t>(1, std::max(half, std::min(desktop, whole)));
}
}  // namespace platform

// The desktop's own scale setting.
namespace platform {
// Xft.dpi in the X resources (the text of the screen's RESOURCE_MANAGER,
// "name:<tab>value" lines): its value, or 0 where it is not set or no
// positive number.
inline double xft_dpi(const std::string& resources) {
    size_t at = 0;
    while (at < resources.size()) {
        size_t end = resources.find('\n', at);
        if (end == std::string::npos) end = resources.size();
        const std::string line = resources.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        if (name != "Xft.dpi") continue;
        const char* value = line.c_str() + colon + 1;
        char* stop = nullptr;
        const double dpi = std::strtod(value, &stop);
        if (stop != value && dpi > 0 && dpi < 1e6) return dpi;
        return 0;
    }
    return 0;
}

// The whole-number scale the desktop asks for: GDK_SCALE where it is a whole
// number from 1 to 64, else the Xft.dpi resource, else the display's DPI as
// the system reports it, over 96 and rounded to the nearest whole number (a
// half up); 0 when none of them tells (null, or not above 0).
inline int32_t desktop_scale(const char* gdk_scale, double xft, double display_dpi) {
    if (gdk_scale && *gdk_scale) {
        char* stop = nullptr;
        const long k = std::strtol(gdk_scale, &stop, 10);
        if (*stop == '\0' && k >= 1 && k <= 64) return static_cast<int32_t>(k);
    }
    const double dpi = xft > 0 ? xft : display_dpi;
    if (!(dpi > 0) || dpi > 64 * 96) return 0;
    return std::max<int32_t>(1, static_cast<int32_t>(dpi / 96.0 + 0.5));
}
}  // namespace platform

// A window pixel coordinate in picture pixels: rounded down, also left of or
// above the window.
namespace platform {
inline int32_t to_picture(int32_t v, int32_t scale) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); }
}  // namespace platform
