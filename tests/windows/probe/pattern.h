// SPDX-License-Identifier: GPL-2.0-or-later
// What the Windows test program shows, made the same way by the native
// expected-picture maker: a frame in which every pixel tells where it lies,
// and the credits box of the start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kFrameW = 640, kFrameH = 480;

// Draws the test frame on the current drawing surface (640 by 480).
void draw_test_frame();

// The credits box's text and buttons, as the start-up passes them.
extern const char* const kProbeCreditsText;
extern const char* const kProbeCreditsButtons;

// Writes w by h pixels 0x00RRGGBB as a binary PPM; false when it cannot.
bool write_ppm(const std::string& path, const uint32_t* px, int32_t w, int32_t h);
