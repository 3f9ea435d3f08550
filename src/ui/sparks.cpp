// SPDX-License-Identifier: GPL-2.0-or-later
// Sparkles, the drawn pointer, saved regions and the copy to the window.
#include "state/globals.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "ui/ui.h"

void ADDSPARK(int32_t x, int32_t y, int32_t s) {
    int32_t j = 0;
    for (int32_t i = 0; i < 256; ++i)
        if (SPARK_S[i] == 0) j = i;
    SPARK_X[j] = static_cast<int16_t>(x - 4);
    SPARK_Y[j] = static_cast<int16_t>(y - 4);
    SPARK_C[j] = static_cast<uint8_t>(core::rnd(8));
    SPARK_S[j] = static_cast<int16_t>(-s);
}

void PUSHREGION(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t n = REGIONNO;
    if (n >= 512) return;  // a frame pushes at most 257 regions
    REG_H[n] = static_cast<int16_t>(x1);
    REG_V[n] = static_cast<int16_t>(y1);
    gfx::capture(I_REG[n], x1, y1, x2, y2);
    REGIONNO = n + 1;
}

void POPREGIONS() {
    for (int32_t i = 0; i < REGIONNO; ++i) gfx::draw(I_REG[i], REG_H[i], REG_V[i], gfx::IMG_COPY);
    REGIONNO = 0;
}

void ui::sprite_pass() {
    for (int32_t i = 0; i < 256; ++i)
        if (SPARK_S[i] > 0) PUSHREGION(SPARK_X[i], SPARK_Y[i], SPARK_X[i] + 7, SPARK_Y[i] + 7);
    if (OKMOUSECURSOR != 0) PUSHREGION(M_X, M_Y, M_X + 15, M_Y + 15);
    for (int32_t i = 0; i < 256; ++i) {
        if (SPARK_S[i] > 0) {
            int32_t f = SPARK_S[i];
            if (f > 4) f = 8 - f;
            gfx::draw(I_SPARK[31 + f], SPARK_X[i], SPARK_Y[i], gfx::IMG_AND);
            gfx::draw(I_SPARK[4 * SPARK_C[i] + f - 1], SPARK_X[i], SPARK_Y[i], gfx::IMG_OR);
            if (SPARK_TIMER == 0) {
                SPARK_S[i] = static_cast<int16_t>(SPARK_S[i] + 1);
                if (SPARK_S[i] >= 8) SPARK_S[i] = 0;
            }
        }
        if (SPARK_S[i] < 0) {
            SPARK_S[i] = static_cast<int16_t>(SPARK_S[i] + 1);
            if (SPARK_S[i] == 0) SPARK_S[i] = 1;
        }
    }
    if (OKMOUSECURSOR != 0) {
        gfx::draw(I_MOUSE[1], M_X, M_Y, gfx::IMG_AND);
        gfx::draw(I_MOUSE[0], M_X, M_Y, gfx::IMG_OR);
    }
}

void UPDATE() {
    if (SURFACE* s = gfx::surface(NEWDC[0])) {
        int32_t top = 0, bottom = 0;
        gfx::take_changed_rows(s, top, bottom);
        platform::current().present(s->px.data(), s->w, s->h, top, bottom);
    }
}
