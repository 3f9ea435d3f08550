// SPDX-License-Identifier: GPL-2.0-or-later
// A small synthetic glyph sheet for the screen tests: every glyph is a known
// white-on-black pattern and every tile a solid colour, so expected pixels
// can be worked out by hand.
#pragma once

#include <cstdint>

// Glyph g (0 .. 95) has its pixel (x, y) white when glyph_bit(g, x, y);
// glyph 0 (space) is empty. Tile g (96 .. 127) is filled with tile_colour(g).
bool glyph_bit(int32_t g, int32_t x, int32_t y);
uint32_t tile_colour(int32_t g);  // colour value (red + 256 green + 65536 blue)

// Fills I_TR from the patterns above, and I_SPARK and I_MOUSE with small
// known sprites, by drawing them on the current surface and capturing them
// as the start-up does; then clears the surface to black.
void make_test_sheet();

// Paints a background whose every pixel differs: 1 + (x * 7 + y * 13) mod 254 in
// red (never 0 or 255, so a red tint or a blue mask always shows),
// (x ^ y) in green and (x + y) in blue, each modulo 256.
void paint_test_background();
uint32_t background_at(int32_t x, int32_t y);  // colour value painted there
