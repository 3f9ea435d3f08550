// SPDX-License-Identifier: GPL-2.0-or-later
// The block-font text renderer: colour codes, item markers, drop shadow and
// the per-cell cache of what each cell shows.
#include "state/globals.h"
#include "platform/surface.h"
#include "screen/screen.h"
#include "text/text.h"

namespace {

// Letters of the upper half of the ANSI set have no glyph of their own; they
// are drawn as their plain letter, anything else there as "?".
char fold_high(unsigned char c) {
    static const char* const kFold =
        "AAAAAAACEEEEIIII"   // 192..207
        "DNOOOOOxOUUUUYTs"   // 208..223
        "aaaaaaaceeeeiiii"   // 224..239
        "dnooooo/ouuuuyty";  // 240..255
    if (c >= 192) return kFold[c - 192];
    return '?';
}

// Draws one character into the cell (c, r), unless the cell already shows it.
void draw_cell(int32_t c, int32_t r, unsigned char code) {
    if (c < 0 || c >= 40 || r < 0 || r >= 30) return;  // the cache covers the grid only
    if (code < 32) code = ' ';
    if (code > 159) code = static_cast<unsigned char>(fold_high(code));
    const int32_t g = code - 32;
    const int32_t px = 16 * c, py = 16 * r;
    if (SPEEDTR16[c][r][0] == g && SPEEDTR16[c][r][1] == static_cast<uint8_t>(TRCOLOR)) return;
    IMAGE& back = I_SPEEDTR16[c][r];
    if (back.empty())
        gfx::capture(back, px, py, px + 15, py + 15);
    else
        gfx::draw(back, px, py, gfx::IMG_COPY);
    if (g < 96) {
        static IMAGE B, M, T;
        static const IMAGE kNoTile;
        const IMAGE& tile = (TRCOLOR >= 0 && TRCOLOR <= 9) ? I_TRCOLOR[TRCOLOR] : kNoTile;
        gfx::capture(B, px, py, px + 15, py + 15);
        gfx::draw(I_TR[g], px, py, gfx::IMG_NOTCOPY);
        gfx::capture(M, px, py, px + 15, py + 15);
        gfx::draw(I_TR[g], px, py, gfx::IMG_COPY);
        gfx::draw(tile, px, py, gfx::IMG_AND);
        gfx::capture(T, px, py, px + 15, py + 15);
        gfx::draw(B, px, py, gfx::IMG_COPY);
        gfx::draw(M, px + 1, py + 1, gfx::IMG_AND);
        gfx::draw(M, px, py, gfx::IMG_AND);
        gfx::draw(T, px, py, gfx::IMG_OR);
        SPEEDTR16[c][r][0] = static_cast<uint8_t>(g);
        SPEEDTR16[c][r][1] = static_cast<uint8_t>(TRCOLOR);
    } else {
        gfx::draw(I_TR[g], px, py, gfx::IMG_COPY);
        SPEEDTR16[c][r][0] = static_cast<uint8_t>(g);
        SPEEDTR16[c][r][1] = 255;
    }
}

}  // namespace

void TR16(int32_t column, int32_t row, const std::string& given) {
    std::string text = given;
    TRCOLOR = 0;
    gfx::set_rop(gfx::ROP_COPY);
    if (column == -1)
        column = MAXX / 32 - VLEN(text) / 2;
    else if (column == -2)
        column = MAXX / 16 - 1 - VLEN(text);
    bool collecting = false, first_done = false;
    while (!text.empty()) {
        std::string ch = YANKCH(text);
        if (ch == "~") {
            ch = YANKCH(text);
            if (ch != "~") {
                TRCOLOR = ch.empty() ? 0 : static_cast<unsigned char>(ch[0]) - 48;
                ch = YANKCH(text);
            }
        }
        if (collecting) {
            if (!ch.empty() && static_cast<unsigned char>(ch[0]) > 32) {
                if (!first_done) {
                    if (ch[0] >= 'a' && ch[0] <= 'z') ch[0] = static_cast<char>(ch[0] - 'a' + 'A');
                    first_done = true;
                }
                if (SELNO < 256) SEL_NAME[SELNO] += ch;
            } else {
                collecting = first_done = false;
                if (SELNO < 256) ++SELNO;
            }
        }
        if (ch == "_") {
            const std::string next = O(text);
            if (next != "_" && !next.empty() && SELNO < 256) {
                SEL_TYPE[SELNO] = static_cast<uint8_t>(static_cast<unsigned char>(next[0]) - 49);
                YANKCH(text);
                SEL_X[SELNO] = static_cast<uint8_t>(column);
                SEL_Y[SELNO] = static_cast<uint8_t>(row);
                // a marker digit outside 1 to 8 has no tile of its own: the
                // button tile stands in for it
                const int32_t code = 4 * SEL_TYPE[SELNO] + 128;
                ch = std::string(1, static_cast<char>(code <= 159 ? code : 128));
                collecting = true;
                first_done = false;
            } else if (next == "_") {
                YANKCH(text);
            }
        }
        if (!ch.empty()) draw_cell(column, row, static_cast<unsigned char>(ch[0]));
        ++column;
    }
    if (collecting && SELNO < 256) ++SELNO;
}

std::string screen::literal16(const std::string& plain, bool after_code) {
    std::string out;
    for (size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        // right after a colour code a "~" is drawn as itself already
        const bool doubled = c == '_' || (c == '~' && !(after_code && i == 0));
        if (doubled) out += c;
        out += c;
    }
    return out;
}
