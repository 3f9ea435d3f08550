// SPDX-License-Identifier: GPL-2.0-or-later
// Makes the glyph and sprite sheet "system.bmp" (416 by 288, RLE8):
//   16x16 cells, row 0 empty;
//   rows 1..6    glyphs of the codes 32..127, white on black, from an 8x8
//                console font drawn at double size ("|" is a half-filled
//                triangle pointing up, 127 a smiling face);
//   rows 7..8    the picture tiles of the codes 128..159 (buttons, song
//                slots, notes);
//   y 144..151   36 sparkle images of 8x8: colour c at size f is image
//                4c + f - 1, images 32..35 the masks of sizes 1..4;
//   (384, 32)    the 16x16 pointer image, its mask at (400, 32).
// Usage: make_sheet FONT.psf[.gz] OUT.bmp
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_rle8.h"
#include "platform/formats/psf.h"

namespace {

constexpr int W = 416, H = 288;
using rle8::Rgb;

const Rgb BLACK{0, 0, 0};
const Rgb WHITE{255, 255, 255};

std::vector<Rgb> sheet(W* H, BLACK);

void put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < W && y < H) sheet[static_cast<size_t>(y) * W + x] = c;
}

Rgb mix(Rgb a, Rgb b, double t) {
    auto l = [t](uint8_t p, uint8_t q) { return static_cast<uint8_t>(std::lround(p + (q - p) * t)); };
    return Rgb{l(a.r, b.r), l(a.g, b.g), l(a.b, b.b)};
}

// Top-left pixel of the cell of a character code 32..159.
int cell_x(int code) { return 16 * ((code - 32) % 16); }
int cell_y(int code) { return 16 + 16 * ((code - 32) / 16); }

// ---- glyphs ---------------------------------------------------------------

void draw_font_glyph(const PsfFont& font, int code) {
    const int g = font.index_of(static_cast<uint32_t>(code));
    if (g < 0) {
        std::fprintf(stderr, "make_sheet: the font has no glyph for code %d\n", code);
        std::exit(1);
    }
    const int x0 = cell_x(code), y0 = cell_y(code);
    for (int y = 0; y < 8 && y < font.height; ++y)
        for (int x = 0; x < 8 && x < font.width; ++x)
            if (font.bit(g, x, y))
                for (int d = 0; d < 4; ++d) put(x0 + 2 * x + d % 2, y0 + 2 * y + d / 2, WHITE);
}

// Code 124: a small triangle pointing up with 45-degree sides, its left half
// filled and its right half drawn as a one-pixel outline on a two-pixel base.
void draw_triangle(int code) {
    const int x0 = cell_x(code), y0 = cell_y(code);
    const int apex_x = 7, apex_y = 4, rows = 7;
    for (int k = 0; k < rows; ++k) {
        const int y = apex_y + k;
        for (int x = apex_x - k; x <= apex_x + k; ++x) {
            const bool on = x <= apex_x || x == apex_x + k || k == rows - 1;
            if (on) put(x0 + x, y0 + y, WHITE);
            if (k == rows - 1) put(x0 + x, y0 + y + 1, WHITE);
        }
    }
}

// Code 127: a smiling face, a white disc with black eyes and mouth.
void draw_smiley(int code) {
    const int x0 = cell_x(code), y0 = cell_y(code);
    const double c = 7.0, r = 6.9;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            const double dx = x - c, dy = y - c;
            if (dx * dx + dy * dy > r * r) continue;
            bool hole = false;
            // eyes: 2x3 blocks
            if (y >= 3 && y <= 5 && ((x >= 4 && x <= 5) || (x >= 9 && x <= 10))) hole = true;
            // mouth: a lower arc
            const double d = std::sqrt(dx * dx + (dy + 1.0) * (dy + 1.0));
            if (dy >= 1.5 && d >= 4.2 && d <= 5.9 && std::fabs(dx) <= 4.6) hole = true;
            if (!hole) put(x0 + x, y0 + y, WHITE);
        }
}

// ---- tiles ----------------------------------------------------------------

struct Bevel {
    Rgb outline, light, face_top, face_bottom, shade, gloss;
};

// A rounded square button with a bevel; pressed buttons have the bevel the
// other way round.
void draw_button(int code, const Bevel& b, bool pressed) {
    const int x0 = cell_x(code), y0 = cell_y(code);
    for (int y = 1; y <= 14; ++y)
        for (int x = 1; x <= 14; ++x) {
            const bool corner = (x == 1 || x == 14) && (y == 1 || y == 14);
            if (corner) continue;
            Rgb c;
            const bool rim = x == 1 || x == 14 || y == 1 || y == 14 || ((x == 2 || x == 13) && (y == 2 || y == 13));
            if (rim) {
                c = b.outline;
            } else if (x == 2 || y == 2) {
                c = pressed ? b.shade : b.light;
            } else if (x == 13 || y == 13) {
                c = pressed ? b.light : b.shade;
            } else {
                c = mix(b.face_top, b.face_bottom, (y - 3) / 9.0);
                if ((y == 4 && x >= 4 && x <= 6) || (y == 5 && x == 4)) c = b.gloss;
            }
            put(x0 + x, y0 + y, c);
        }
}

struct Slot {
    Rgb outline, top, bottom, rim, disc, label;
};

// A song slot: a rounded card with a small record on it.
void draw_slot(int code, const Slot& s, bool crossed) {
    const int x0 = cell_x(code), y0 = cell_y(code);
    for (int y = 1; y <= 14; ++y)
        for (int x = 1; x <= 14; ++x) {
            if ((x == 1 || x == 14) && (y == 1 || y == 14)) continue;
            Rgb c;
            if (x == 1 || x == 14 || y == 1 || y == 14) {
                c = s.outline;
            } else if (y == 2) {
                c = s.rim;
            } else {
                c = mix(s.top, s.bottom, (y - 3) / 11.0);
            }
            const double dx = x - 7.5, dy = y - 7.5, d2 = dx * dx + dy * dy;
            if (d2 <= 4.6 * 4.6) c = s.disc;
            if (d2 <= 1.6 * 1.6) c = s.label;
            put(x0 + x, y0 + y, c);
        }
    if (crossed) {
        // a red stroke from the bottom-left to the top-right corner
        const Rgb red{235, 20, 20}, dark{140, 0, 0};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int d = x + y - 15;
                if (x < 1 || x > 14 || y < 1 || y > 14) continue;
                if (d == 0 || d == -1)
                    put(x0 + x, y0 + y, red);
                else if (d == 1)
                    put(x0 + x, y0 + y, dark);
            }
    }
}

// An eighth note in the given colours.
void draw_note(int code, Rgb ink, Rgb paper) {
    const int x0 = cell_x(code), y0 = cell_y(code);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // head: a tilted ellipse centred at (5.5, 11.5)
            const double dx = x - 5.5, dy = y - 11.5;
            const double u = dx * 0.85 + dy * 0.53, v = -dx * 0.53 + dy * 0.85;
            bool on = (u * u) / (3.6 * 3.6) + (v * v) / (2.5 * 2.5) <= 1.0;
            // stem on the right of the head
            if (x >= 8 && x <= 9 && y >= 2 && y <= 11) on = true;
            // flag curling down to the right
            const double fy = y - 2.0;
            if (fy >= 0 && fy <= 7) {
                const double fx = 9.5 + 3.2 * std::sin(fy / 7.0 * 2.6);
                if (x >= 9 && std::fabs(x - fx) <= 1.0 && (fy < 5.5 || x >= 11)) on = true;
            }
            put(x0 + x, y0 + y, on ? ink : paper);
        }
}

// ---- sprites --------------------------------------------------------------

// Brightness of the sparkle of size f (1..4) at (x, y) of its 8x8 image, 0
// where the sparkle has no pixel: 1 is the bright core, smaller values the
// fading tips.
double sparkle_shape(int f, int x, int y) {
    const int dx = x - 4, dy = y - 4, ax = std::abs(dx), ay = std::abs(dy);
    const int arm = f - 1;  // arm length: 0 (a dot) .. 3
    if (ax == 0 && ay == 0) return 1.0;
    if ((ax == 0 && ay <= arm) || (ay == 0 && ax <= arm)) {
        const int d = ax + ay;
        return d == 1 ? 0.85 : d == 2 ? 0.6 : 0.4;
    }
    if (f == 4 && ax == 1 && ay == 1) return 0.5;  // the star's waist
    return 0.0;
}

void draw_sparkles() {
    const Rgb colours[8] = {
        {255, 40, 255},   // magenta
        {255, 40, 40},    // red
        {255, 150, 20},   // orange
        {255, 240, 40},   // yellow
        {40, 255, 60},    // green
        {60, 110, 255},   // blue
        {190, 190, 200},  // grey
        {30, 220, 210},   // teal
    };
    for (int c = 0; c < 8; ++c)
        for (int f = 1; f <= 4; ++f) {
            const int k = 4 * c + f - 1;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const double s = sparkle_shape(f, x, y);
                    if (s <= 0) continue;
                    // the core goes towards white at the larger sizes
                    Rgb p = s >= 1.0 ? mix(colours[c], WHITE, f >= 3 ? 0.75 : 0.35) : mix(BLACK, colours[c], s);
                    put(8 * k + x, 144 + y, p);
                }
        }
    for (int f = 1; f <= 4; ++f) {
        const int k = 31 + f;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) put(8 * k + x, 144 + y, sparkle_shape(f, x, y) > 0 ? BLACK : WHITE);
    }
}

// The pointer: a classic arrow, white with a black outline, hot spot at the
// top-left pixel. B is the outline, W the inside.
const char* const ARROW[16] = {
    "B",         "BB",         "BWB",     "BWWB",     "BWWWB",    "BWWWWB",    "BWWWWWB",   "BWWWWWWB",
    "BWWWWWWWB", "BWWWWWBBBB", "BWWBWWB", "BWB BWWB", "BB  BWWB", "B    BWWB", "     BWWB", "      BB",
};

void draw_pointer() {
    for (int y = 0; y < 16; ++y) {
        const std::string row = ARROW[y];
        for (int x = 0; x < 16; ++x) {
            const char ch = x < static_cast<int>(row.size()) ? row[x] : ' ';
            const bool shape = ch == 'B' || ch == 'W';
            put(384 + x, 32 + y, ch == 'W' ? WHITE : BLACK);
            put(400 + x, 32 + y, shape ? BLACK : WHITE);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sheet FONT.psf[.gz] OUT.bmp\n");
        return 2;
    }
    const PsfFont font = psf::load(argv[1]);
    if (!font.ok()) {
        std::fprintf(stderr, "make_sheet: cannot read the font %s\n", argv[1]);
        return 1;
    }
    for (int code = 33; code <= 126; ++code)
        if (code != 124) draw_font_glyph(font, code);
    draw_triangle(124);
    draw_smiley(127);

    const Bevel purple{{40, 0, 70}, {205, 150, 255}, {165, 80, 225}, {105, 30, 165}, {60, 10, 100}, {235, 205, 255}};
    const Bevel white{{95, 95, 120},   {255, 255, 255}, {245, 245, 250},
                      {215, 215, 228}, {160, 160, 182}, {255, 255, 255}};
    draw_button(128, purple, false);
    draw_button(129, white, true);

    const Slot blue{{0, 10, 80}, {80, 140, 255}, {25, 55, 200}, {160, 200, 255}, {10, 20, 70}, {150, 190, 255}};
    const Slot pale{{100, 100, 125}, {250, 250, 255}, {212, 214, 230}, {255, 255, 255}, {60, 60, 80}, {255, 220, 90}};
    draw_slot(132, blue, false);
    draw_slot(133, blue, true);
    draw_slot(134, pale, false);

    draw_note(142, WHITE, BLACK);
    draw_note(143, BLACK, WHITE);

    draw_sparkles();
    draw_pointer();

    std::vector<Rgb> palette;
    std::vector<uint8_t> pixels;
    if (!rle8::index_exact(sheet, palette, pixels)) {
        std::fprintf(stderr, "make_sheet: more than 256 colours\n");
        return 1;
    }
    if (!rle8::write_file(argv[2], rle8::make_bmp(W, H, palette, pixels))) {
        std::fprintf(stderr, "make_sheet: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
