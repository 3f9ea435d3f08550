// SPDX-License-Identifier: GPL-2.0-or-later
// Colours, clearing, and the text colour tiles.
#include "state/globals.h"
#include "platform/surface.h"
#include "screen/screen.h"
#include "text/text.h"

uint32_t RGBC(int32_t red, int32_t green, int32_t blue) {
    auto clamp = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return clamp(red) + 256u * clamp(green) + 65536u * clamp(blue);
}

void COLR(int32_t red, int32_t green, int32_t blue) { gfx::set_colour(RGBC(red, green, blue)); }
void BLK() { COLR(0, 0, 0); }
void WHT() { COLR(255, 255, 255); }

void PST(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue) {
    gfx::set_pixel(x, y, RGBC(red, green, blue));
}

void CLR() {
    gfx::rectangle(0, 0, MAXX, MAXY);
    QUICK16CLR();
}

void QUICK16CLR() {
    for (int32_t c = 0; c < 40; ++c)
        for (int32_t r = 0; r < 30; ++r) {
            I_SPEEDTR16[c][r].clear();
            SPEEDTR16[c][r][0] = 255;
            SPEEDTR16[c][r][1] = 255;
        }
    for (int32_t i = 0; i < SELNO && i < 256; ++i) {
        SEL_NAME[i].clear();
        SEL_O[i] = SEL_LO[i] = SEL_LB[i] = SEL_B[i] = 0;
    }
    SELNO = 0;
    SEL_LDESC = -1;
}

void SETTRCOLOR(const std::string& colours) {
    IMAGE saved;
    gfx::capture(saved, 0, 0, 15, 15);
    int32_t n = 0;
    for (int32_t p = 1; p <= static_cast<int32_t>(colours.size()) && n < 10; p += 4, ++n) {
        const std::string ch = C(colours, p);
        if (ch.empty() || ch[0] < '0' || ch[0] > '9') continue;  // the slot is used up all the same
        const int32_t dr = CV(colours, p), dg = CV(colours, p + 1), db = CV(colours, p + 2);
        for (int32_t y = 0; y <= 15; ++y)
            for (int32_t x = 0; x <= 15; ++x) {
                int32_t s = x + y + 2;
                if (s > 15) s = 30 - s;
                PST(x, y, 24 * dr + 9 * s, 24 * dg + 9 * s, 24 * db + 9 * s);
            }
        gfx::capture(I_TRCOLOR[n], 0, 0, 15, 15);
    }
    gfx::draw(saved, 0, 0, gfx::IMG_COPY);
}
