// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/sheet.h"

#include "state/globals.h"
#include "platform/surface.h"

bool glyph_bit(int32_t g, int32_t x, int32_t y) {
    if (g <= 0 || g >= 96) return false;
    // a frame two pixels in from the cell's edges, plus a diagonal bar whose
    // place depends on the glyph, so neighbouring glyphs differ
    if (x >= 2 && x <= 12 && (y == 2 || y == 12)) return true;
    if (y >= 2 && y <= 12 && (x == 2 || x == 12)) return true;
    return x >= 3 && x <= 11 && y >= 3 && y <= 11 && (x + y + g) % 5 == 0;
}

uint32_t tile_colour(int32_t g) {
    return static_cast<uint32_t>((g * 37) % 256) + 256u * static_cast<uint32_t>((g * 91) % 256) +
           65536u * static_cast<uint32_t>(200 - g);
}

void make_test_sheet() {
    for (int32_t g = 0; g < 128; ++g) {
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                uint32_t c = 0;
                if (g < 96)
                    c = glyph_bit(g, x, y) ? 0xFFFFFF : 0;
                else
                    c = tile_colour(g);
                gfx::set_pixel(x, y, c);
            }
        gfx::capture(I_TR[g], 0, 0, 15, 15);
    }
    // sparkles: colour c at size f is a 2f square of a colour made from
    // c, centred in the 8 by 8 image; masks are white with a black square
    for (int32_t k = 0; k < 36; ++k) {
        const int32_t f = k < 32 ? k % 4 + 1 : k - 31;
        const uint32_t colour = 0x1F1F1Fu * static_cast<uint32_t>(k / 4 + 1);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool in = x >= 4 - f && x <= 3 + f && y >= 4 - f && y <= 3 + f;
                uint32_t c = k < 32 ? (in ? colour : 0) : (in ? 0 : 0xFFFFFF);
                gfx::set_pixel(x, y, c);
            }
        gfx::capture(I_SPARK[k], 0, 0, 7, 7);
    }
    // pointer: a white triangle with its mask
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) gfx::set_pixel(x, y, x <= y / 2 ? 0xFFFFFF : 0);
    gfx::capture(I_MOUSE[0], 0, 0, 15, 15);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) gfx::set_pixel(x, y, x <= y / 2 ? 0 : 0xFFFFFF);
    gfx::capture(I_MOUSE[1], 0, 0, 15, 15);
    gfx::set_colour(0);
    gfx::set_rop(gfx::ROP_COPY);
    gfx::rectangle(0, 0, 639, 479);
}

uint32_t background_at(int32_t x, int32_t y) {
    const uint32_t r = 1 + static_cast<uint32_t>(x * 7 + y * 13) % 254;  // never 0 or 255
    const uint32_t g = static_cast<uint32_t>(x ^ y) % 256;
    const uint32_t b = static_cast<uint32_t>(x + y) % 256;
    return r + 256 * g + 65536 * b;
}

void paint_test_background() {
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) gfx::set_pixel(x, y, background_at(x, y));
}
