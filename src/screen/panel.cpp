// SPDX-License-Identifier: GPL-2.0-or-later
// Framed panels: a rounded rectangle whose outline tints the picture red and
// whose inside keeps only its blue.
#include "state/globals.h"
#include "platform/surface.h"
#include "screen/screen.h"

void WDW(int32_t column, int32_t row, int32_t width, int32_t height) {
    if (column == -1) column = MAXX / 32 - width / 2;
    if (column == -2) column = MAXX / 16 - width;
    if (row == -1) row = MAXY / 32 - height / 2;
    if (row == -2) row = MAXY / 16 - height;
    int32_t L = 16 * column, T = 16 * row;
    int32_t R = L + 16 * width - 1, B = T + 16 * height - 1;
    const int32_t r = 24;

    COLR(255, 0, 0);
    gfx::set_rop(gfx::ROP_MERGE);
    auto quarter = [&](int32_t cx, int32_t cy, int32_t a0, int32_t a1) {
        gfx::arc(cx - r, cy - r, cx + r, cy + r, a0, a1);
    };
    quarter(L + r, T + r, 90, 180);
    quarter(R - r, T + r, 0, 90);
    quarter(L + r, B - r, 180, 270);
    quarter(R - r, B - r, 270, 0);
    gfx::line(L + r, T, R - r, T);
    gfx::line(L + r, B, R - r, B);
    gfx::line(L, T + r, L, B - r);
    gfx::line(R, T + r, R, B - r);

    L += 2;
    T += 2;
    R -= 2;
    B -= 2;
    COLR(0, 0, 255);
    gfx::set_rop(gfx::ROP_MASK);
    auto disc = [&](int32_t cx, int32_t cy) { gfx::ellipse(cx - r, cy - r, cx + r, cy + r); };
    disc(L + r, T + r);
    disc(R - r, T + r);
    disc(L + r, B - r);
    disc(R - r, B - r);
    gfx::rectangle(L + r, T, R - r, B);
    gfx::rectangle(L, T + r, R, B - r);

    gfx::set_rop(gfx::ROP_COPY);
}
