// SPDX-License-Identifier: GPL-2.0-or-later
// Makes the background picture "pelmora.bmp" (640 by 480, 256 colours, RLE8):
// a night stage with stars and two light beams, a chequered floor, a jukebox
// with neon arches on the left, a dark console behind the buttons and song
// tiles on the right, and the title "Dravelin Jukebox" in slanted chrome
// letters with a "3.0" starburst. Drawn in floating point, then reduced to
// 256 colours (median cut, refined by a few k-means rounds).
// Usage: make_background FONT.psf[.gz] OUT.bmp
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bmp_rle8.h"
#include "platform/formats/psf.h"

namespace {

constexpr int W = 640, H = 480;
constexpr double PI = 3.14159265358979323846;

struct Col {
    double r = 0, g = 0, b = 0;
};
Col operator+(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Col operator*(Col a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Col lerp(Col a, Col b, double t) { return a + (b + a * -1.0) * t; }

std::vector<Col> img(W* H);
Col& at(int x, int y) { return img[static_cast<size_t>(y) * W + x]; }

// Blends colour c over pixel (x, y) with opacity a.
void blend(int x, int y, Col c, double a) {
    if (x < 0 || y < 0 || x >= W || y >= H || a <= 0) return;
    a = std::min(a, 1.0);
    Col& p = at(x, y);
    p = lerp(p, c, a);
}
void add(int x, int y, Col c) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    at(x, y) = at(x, y) + c;
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double smooth(double e0, double e1, double v) {
    const double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// The program's own small random source, so the picture is the same on
// every build.
uint32_t seed = 20240601u;
double rnd() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>(seed >> 8) / 16777216.0;
}

// ---- backdrop ---------------------------------------------------------------

constexpr int HORIZON = 404;

void draw_sky() {
    const Col top{0.015, 0.01, 0.07}, mid{0.06, 0.025, 0.17}, low{0.26, 0.06, 0.30};
    for (int y = 0; y < HORIZON; ++y) {
        const double t = static_cast<double>(y) / HORIZON;
        const Col c = t < 0.6 ? lerp(top, mid, t / 0.6) : lerp(mid, low, std::pow((t - 0.6) / 0.4, 1.6));
        for (int x = 0; x < W; ++x) at(x, y) = c;
    }
    // a warm glow along the horizon, strongest behind the jukebox
    for (int y = HORIZON - 90; y < HORIZON; ++y)
        for (int x = 0; x < W; ++x) {
            const double dy = (HORIZON - y) / 90.0;
            const double dx = (x - 170) / 420.0;
            const double g = std::exp(-dy * dy * 5) * std::exp(-dx * dx * 3) * 0.22;
            add(x, y, Col{0.9, 0.3, 0.5} * g);
        }
}

void draw_stars() {
    for (int i = 0; i < 420; ++i) {
        const int x = static_cast<int>(rnd() * W);
        const int y = static_cast<int>(std::pow(rnd(), 1.3) * (HORIZON - 30));
        const double b = 0.25 + 0.75 * std::pow(rnd(), 3.0);
        const double hue = rnd();
        const Col tint = hue < 0.2 ? Col{1.0, 0.85, 0.7} : hue < 0.4 ? Col{0.7, 0.8, 1.0} : Col{1, 1, 1};
        add(x, y, tint * b);
        if (b > 0.75) {  // the brightest twinkle with a small cross
            for (int d = 1; d <= 3; ++d) {
                const double f = b * (0.55 / d);
                add(x + d, y, tint * f);
                add(x - d, y, tint * f);
                add(x, y + d, tint * f);
                add(x, y - d, tint * f);
            }
        }
    }
}

// A soft cone of light from (sx, sy) towards (tx, ty).
void draw_beam(double sx, double sy, double tx, double ty, double spread, Col c) {
    const double lx = tx - sx, ly = ty - sy, len = std::hypot(lx, ly);
    const double ux = lx / len, uy = ly / len;
    for (int y = 0; y < HORIZON; ++y)
        for (int x = 0; x < W; ++x) {
            const double px = x - sx, py = y - sy;
            const double along = px * ux + py * uy;
            if (along <= 0) continue;
            const double across = std::fabs(-px * uy + py * ux);
            const double width = along * spread + 6;
            const double e = 1.0 - smooth(0.55, 1.0, across / width);
            const double fade = std::exp(-along / (len * 0.9));
            add(x, y, c * (e * fade * 0.20));
        }
}

// Perspective floor of dark tiles with glowing seams.
void draw_floor() {
    const double vx = 320, depth = 900;
    for (int y = HORIZON; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Col sum;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double fx = x + (sx + 0.5) / 4, fy = y + (sy + 0.5) / 4;
                    const double dy = fy - HORIZON + 2.0;
                    const double z = depth / dy;  // distance into the picture
                    const double wx = (fx - vx) * z / 60.0;
                    const double wz = z * 4.0;
                    const int cx = static_cast<int>(std::floor(wx / 16));
                    const int cz = static_cast<int>(std::floor(wz / 16));
                    const bool dark = ((cx + cz) & 1) != 0;
                    Col c = dark ? Col{0.03, 0.015, 0.07} : Col{0.13, 0.04, 0.24};
                    const double gx = std::fabs(wx / 16 - std::round(wx / 16));
                    const double gz = std::fabs(wz / 16 - std::round(wz / 16));
                    const double seam = std::max(gx < 0.04 ? 1.0 : 0.0, gz < 0.04 * (1 + z / 80) ? 1.0 : 0.0);
                    c = lerp(c, Col{0.85, 0.25, 0.9}, seam * 0.7);
                    const double fog = std::exp(-dy / 18.0);  // misty near the horizon
                    sum = sum + lerp(c, Col{0.35, 0.09, 0.36}, fog);
                }
            at(x, y) = sum * (1.0 / 16);
        }
}

// ---- jukebox ----------------------------------------------------------------

constexpr double JX = 168, JTOP = 206, JR = 112, JBASE = 446;
constexpr double JAY = JTOP + JR;  // centre of the arch

// Distance from (x, y) inwards to the cabinet's edge; negative outside.
double cabinet_depth(double x, double y) {
    const double side = JR - std::fabs(x - JX);
    const double bottom = JBASE - y;
    if (y < JAY) return std::min(JR - std::hypot(x - JX, y - JAY), bottom);
    return std::min(side, bottom);
}

Col cabinet_colour(double x, double y) {
    const double d = cabinet_depth(x, y);
    const double t = clamp01((y - JTOP) / (JBASE - JTOP));
    // lacquered wood, darker towards the floor
    Col wood = lerp(Col{0.45, 0.14, 0.07}, Col{0.16, 0.04, 0.03}, t);
    const double grain = 0.06 * std::sin(x * 0.35 + std::sin(y * 0.05) * 3) * std::sin(y * 0.02 + x * 0.01);
    wood = wood * (1 + grain);
    if (d < 3) wood = lerp(wood, Col{0.9, 0.55, 0.35}, (3 - d) / 3 * 0.6);  // rim light
    // three neon tubes following the arch and running down the sides
    const double tubes[3] = {10, 19, 28};
    const Col hues[3] = {{1.0, 0.15, 0.35}, {1.0, 0.7, 0.1}, {0.15, 0.9, 1.0}};
    Col c = wood;
    if (y < JBASE - 36) {
        for (int i = 0; i < 3; ++i) {
            const double e = std::fabs(d - tubes[i]);
            const double core = 1.0 - smooth(1.2, 2.6, e);
            const double halo = std::exp(-e * e / 14.0) * 0.55;
            c = c + hues[i] * halo;
            c = lerp(c, lerp(hues[i], Col{1, 1, 1}, 0.55), core);
        }
    }
    // inside the tubes: glass window, selector strip and speaker grille
    if (d > 34) {
        const double wy = y - JAY;
        if (wy < 34) {
            // dark glass with a record lying on the turntable
            Col glass = lerp(Col{0.05, 0.09, 0.22}, Col{0.02, 0.03, 0.09}, clamp01((y - JTOP - 34) / 110));
            const double rx = (x - JX) / 52.0, ry = (y - (JAY + 8)) / 17.0;
            const double rr = std::sqrt(rx * rx + ry * ry);
            if (rr < 1) {
                const double groove = 0.5 + 0.5 * std::sin(rr * 60);
                glass = lerp(Col{0.03, 0.03, 0.04}, Col{0.12, 0.12, 0.16}, groove * 0.5);
                const double shine = std::exp(-std::pow((std::atan2(ry, rx) + 2.2), 2) * 6) * 0.35;
                glass = glass + Col{0.6, 0.7, 1.0} * shine;
                if (rr < 0.3) glass = Col{0.85, 0.12, 0.12} * (1.1 - rr);
                if (rr < 0.05) glass = Col{0.9, 0.9, 0.8};
            }
            // a soft reflection across the glass
            const double refl = smooth(0, 6, 14 - std::fabs((x - JX) * 0.6 + (y - JAY) + 30)) * 0.12;
            c = glass + Col{0.7, 0.8, 1.0} * refl;
            if (d < 36.5) c = Col{0.75, 0.75, 0.8};  // chrome frame
        } else if (wy < 58) {
            // chrome selector strip with little coloured keys
            const double s = (wy - 34) / 24.0;
            c = lerp(Col{0.9, 0.9, 0.95}, Col{0.35, 0.35, 0.45}, std::fabs(s - 0.3) * 1.4);
            const int key = static_cast<int>(std::floor((x - (JX - 70)) / 14));
            const double kx = std::fmod(x - (JX - 70) + 140, 14.0);
            if (key >= 0 && key < 10 && kx > 3 && kx < 11 && wy > 40 && wy < 52) {
                const Col kc[3] = {{0.95, 0.85, 0.3}, {0.9, 0.3, 0.3}, {0.95, 0.95, 0.9}};
                c = kc[key % 3] * (wy < 44 ? 1.0 : 0.75);
            }
        } else {
            // speaker grille: gold bars over dark cloth
            Col cloth = Col{0.10, 0.03, 0.05};
            const double bar = std::fabs(std::fmod(y - JAY - 58, 9.0) - 4.5);
            const double v = 1.0 - smooth(1.0, 2.2, bar);
            Col gold = lerp(Col{1.0, 0.85, 0.4}, Col{0.55, 0.35, 0.1}, clamp01((x - JX + 70) / 140));
            c = lerp(cloth, gold, v * 0.9);
            if (d < 36.5) c = Col{0.6, 0.45, 0.2};
        }
    }
    // a gold rail where the tubes end, then the plinth
    if (y >= JBASE - 36 && y < JBASE - 32 && d > 2)
        c = lerp(Col{1.0, 0.9, 0.55}, Col{0.5, 0.3, 0.08}, (y - (JBASE - 36)) / 4);
    if (y > JBASE - 12) c = lerp(Col{0.25, 0.22, 0.26}, Col{0.06, 0.05, 0.07}, (y - (JBASE - 12)) / 12);
    return c;
}

void draw_jukebox() {
    // glow of the tubes on the wall and floor, then a shadow under it
    for (int y = 150; y < H; ++y)
        for (int x = 0; x < 360; ++x) {
            const double d = cabinet_depth(x, y);
            if (d >= 0) continue;
            const double g = std::exp(d / 22.0) * 0.30;
            add(x, y, Col{0.8, 0.3, 0.6} * g);
        }
    for (int y = HORIZON; y < H; ++y)
        for (int x = 0; x < 360; ++x) {
            const double ex = (x - JX) / 150.0, ey = (y - JBASE) / 16.0;
            const double s = std::exp(-(ex * ex + ey * ey) * 2.2) * 0.75;
            at(x, y) = at(x, y) * (1 - s);
        }
    // the cabinet, with 3x3 samples per pixel for smooth edges
    for (int y = static_cast<int>(JTOP) - 1; y <= static_cast<int>(JBASE) + 1; ++y)
        for (int x = static_cast<int>(JX - JR) - 1; x <= static_cast<int>(JX + JR) + 1; ++x) {
            Col sum;
            int n = 0;
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx) {
                    const double fx = x + (sx + 0.5) / 3, fy = y + (sy + 0.5) / 3;
                    if (cabinet_depth(fx, fy) < 0) continue;
                    sum = sum + cabinet_colour(fx, fy);
                    ++n;
                }
            if (n) blend(x, y, sum * (1.0 / n), n / 9.0);
        }
}

// Floating notes drawn as simple shapes.
void draw_note(double x0, double y0, double size, Col c, double alpha) {
    for (int y = static_cast<int>(y0 - size * 1.6); y <= y0 + size * 0.6; ++y)
        for (int x = static_cast<int>(x0 - size * 0.7); x <= x0 + size * 1.3; ++x) {
            double cov = 0;
            for (int s = 0; s < 9; ++s) {
                const double fx = x + (s % 3 + 0.5) / 3 - x0, fy = y + (s / 3 + 0.5) / 3 - y0;
                const double u = (fx * 0.85 + fy * 0.5) / (size * 0.55), v = (-fx * 0.5 + fy * 0.85) / (size * 0.38);
                bool on = u * u + v * v <= 1;
                const double stemx = size * 0.45;
                if (fx >= stemx - size * 0.12 && fx <= stemx + size * 0.05 && fy <= 0 && fy >= -size * 1.5) on = true;
                const double fyy = fy + size * 1.5;
                if (fyy >= 0 && fyy < size * 0.7) {
                    const double fxx = stemx + std::sin(fyy / (size * 0.7) * 2.4) * size * 0.5;
                    if (fx >= stemx && std::fabs(fx - fxx) < size * 0.13) on = true;
                }
                cov += on ? 1 : 0;
            }
            blend(x, y, c, alpha * cov / 9);
        }
}

// ---- console behind the controls -----------------------------------------------

double rounded_rect_depth(double x, double y, double l, double t, double r, double b, double rad) {
    const double cx = std::clamp(x, l + rad, r - rad), cy = std::clamp(y, t + rad, b - rad);
    return rad - std::hypot(x - cx, y - cy);
}

void draw_console() {
    const double l = 338, t = 178, r = 637, b = 413, rad = 14;
    for (int y = static_cast<int>(t) - 8; y <= b + 8; ++y)
        for (int x = static_cast<int>(l) - 8; x < W; ++x) {
            const double d = rounded_rect_depth(x + 0.5, y + 0.5, l, t, r, b, rad);
            if (d < 0) {  // a soft drop shadow outside
                const double s = std::exp(d / 4.0) * 0.5;
                at(x, y) = at(x, y) * (1 - s);
                continue;
            }
            const double cover = clamp01(d);
            const double v = (y - t) / (b - t);
            Col pane = at(x, y) * 0.18 + lerp(Col{0.035, 0.03, 0.10}, Col{0.015, 0.01, 0.05}, v);
            if (d < 2.2)
                pane = lerp(Col{0.55, 0.45, 0.95}, Col{0.25, 0.2, 0.55}, v);  // bright rim
            else if (d < 4.0)
                pane = pane * 0.5;  // dark groove
            else if (d < 5.2)
                pane = lerp(Col{0.2, 0.18, 0.42}, Col{0.09, 0.07, 0.2}, v);  // inner line
            blend(x, y, pane, cover);
        }
}

// ---- title ------------------------------------------------------------------

// Coverage (0..1) of a line of text in a console font, scaled and slanted,
// on the whole picture. The font's pixels are smoothed by bilinear
// interpolation before the threshold, which rounds the steps of the bitmap.
std::vector<double> text_mask(const PsfFont& font, const std::string& text, double x0, double y0, double scale,
                              double slant, double spacing) {
    std::vector<double> m(W * H, 0.0);
    auto sample = [&](int g, double u, double v) {
        const int iu = static_cast<int>(std::floor(u - 0.5)), iv = static_cast<int>(std::floor(v - 0.5));
        const double fu = u - 0.5 - iu, fv = v - 0.5 - iv;
        auto b = [&](int a, int c) { return font.bit(g, a, c) ? 1.0 : 0.0; };
        const double top = b(iu, iv) * (1 - fu) + b(iu + 1, iv) * fu;
        const double bot = b(iu, iv + 1) * (1 - fu) + b(iu + 1, iv + 1) * fu;
        return top * (1 - fv) + bot * fv;
    };
    const double advance = font.width * scale + spacing;
    const double baseline = y0 + 26 * scale;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int hits = 0;
            for (int s = 0; s < 16; ++s) {
                const double fx = x + (s % 4 + 0.5) / 4, fy = y + (s / 4 + 0.5) / 4;
                const double ux = fx - x0 + (fy - baseline) * slant;  // undo the slant
                const double v = (fy - y0) / scale;
                if (ux < 0 || v < 0 || v >= font.height) continue;
                const int ci = static_cast<int>(ux / advance);
                if (ci >= static_cast<int>(text.size())) continue;
                const double u = (ux - ci * advance) / scale;
                if (u >= font.width) continue;
                const int g = font.index_of(static_cast<unsigned char>(text[ci]));
                if (g >= 0 && sample(g, u, v) >= 0.5) ++hits;
            }
            m[static_cast<size_t>(y) * W + x] = hits / 16.0;
        }
    return m;
}

// Grows a mask by a disc of radius r (the maximum over the disc).
std::vector<double> dilate(const std::vector<double>& m, int r) {
    std::vector<double> o(m.size(), 0.0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double best = 0;
            for (int dy = -r; dy <= r && best < 1; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= W || yy >= H || dx * dx + dy * dy > r * r + r) continue;
                    best = std::max(best, m[static_cast<size_t>(yy) * W + xx]);
                }
            o[static_cast<size_t>(y) * W + x] = best;
        }
    return o;
}

// Draws a line of chrome letters: a glow, a drop shadow, a dark outline and
// the letters filled with a sky-over-ground chrome gradient between top and
// bottom (the caps' extent in pixels).
void draw_chrome(const std::vector<double>& mask, double top, double bottom, Col sky_hi, Col sky_lo, Col ground_hi,
                 Col ground_lo, Col glow) {
    const std::vector<double> outline = dilate(mask, 3);
    const std::vector<double> halo = dilate(mask, 9);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            if (halo[i] > 0) add(x, y, glow * (halo[i] * 0.10));
        }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int sx = x - 7, sy = y - 7;  // shadow offset
            if (sx >= 0 && sy >= 0) {
                const double s = outline[static_cast<size_t>(sy) * W + sx];
                if (s > 0) at(x, y) = at(x, y) * (1 - 0.8 * s);
            }
        }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            if (outline[i] > 0) blend(x, y, Col{0.02, 0.01, 0.06}, outline[i]);
            if (mask[i] <= 0) continue;
            const double t = (y - top) / (bottom - top);
            const double horizon = 0.52;
            Col c = t < horizon ? lerp(sky_hi, sky_lo, std::pow(clamp01(t / horizon), 1.3))
                                : lerp(ground_hi, ground_lo, clamp01((t - horizon) / (1 - horizon)));
            if (std::fabs(t - horizon) < 0.025) c = Col{1, 1, 1};  // the bright chrome seam
            // an edge highlight: lighter where the mask above is empty
            if (y > 0 && mask[i - W] < 0.5) c = lerp(c, Col{1, 1, 1}, 0.6);
            blend(x, y, c, mask[i]);
        }
}

// A starburst badge with the version number "3.0".
void draw_badge(const PsfFont& font, double cx, double cy, double r_out, double r_in) {
    const int points = 14;
    for (int y = static_cast<int>(cy - r_out - 12); y <= cy + r_out + 12; ++y)
        for (int x = static_cast<int>(cx - r_out - 12); x <= cx + r_out + 12; ++x) {
            double inside = 0, rim = 0, shadow = 0;
            for (int s = 0; s < 9; ++s) {
                const double fx = x + (s % 3 + 0.5) / 3, fy = y + (s / 3 + 0.5) / 3;
                auto edge = [&](double px, double py) {
                    const double a = std::atan2(py - cy, px - cx) + PI / 2;
                    const double k = std::fabs(std::fmod(a * points / (2 * PI) + 100.5, 1.0) - 0.5) * 2;
                    return r_in + (r_out - r_in) * (1 - k);
                };
                const double d = std::hypot(fx - cx, fy - cy);
                const double e = edge(fx, fy);
                if (d < e - 4)
                    inside += 1;
                else if (d < e)
                    rim += 1;
                const double ds = std::hypot(fx - cx - 6, fy - cy - 6);
                if (ds < edge(fx - 6, fy - 6)) shadow += 1;
            }
            if (shadow > 0) at(x, y) = at(x, y) * (1 - 0.6 * shadow / 9);
            if (rim > 0 || inside > 0) {
                const double t = clamp01((y - (cy - r_out)) / (2 * r_out));
                const Col fill = lerp(Col{1.0, 0.95, 0.35}, Col{1.0, 0.45, 0.05}, t);
                blend(x, y, Col{0.55, 0.05, 0.05}, rim / 9);
                blend(x, y, fill, inside / 9);
            }
        }
    const double scale = 2.0, slant = 0.12;
    const std::string text = "3.0";
    const double width = text.size() * (font.width * scale - 2) - 2;
    const double x0 = cx - width / 2, y0 = cy - 16 * scale + 2;
    const std::vector<double> m = text_mask(font, text, x0, y0, scale, slant, -2);
    const std::vector<double> o = dilate(m, 2);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            if (o[i] > 0) blend(x, y, Col{1, 1, 0.9}, o[i]);
            if (m[i] > 0)
                blend(x, y, lerp(Col{0.75, 0.05, 0.1}, Col{0.35, 0.0, 0.1}, clamp01((y - y0 - 12) / 40)), m[i]);
        }
}

// ---- colour reduction ---------------------------------------------------------

struct Box {
    std::vector<std::pair<std::array<int, 3>, int>> colours;  // colour, count
};

std::vector<rle8::Rgb> median_cut(const std::map<std::array<int, 3>, int>& hist, int want) {
    std::vector<Box> boxes(1);
    for (const auto& [c, n] : hist) boxes[0].colours.push_back({c, n});
    while (static_cast<int>(boxes.size()) < want) {
        // split the box with the largest spread weighted by its pixel count
        int best = -1;
        double best_score = 0;
        int best_axis = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].colours.size() < 2) continue;
            std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
            long count = 0;
            for (const auto& [c, n] : boxes[b].colours) {
                for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
                count += n;
            }
            for (int k = 0; k < 3; ++k) {
                const double score = (hi[k] - lo[k]) * std::sqrt(static_cast<double>(count));
                if (score > best_score) best_score = score, best = static_cast<int>(b), best_axis = k;
            }
        }
        if (best < 0) break;
        auto& cs = boxes[best].colours;
        std::sort(cs.begin(), cs.end(),
                  [&](const auto& a, const auto& b) { return a.first[best_axis] < b.first[best_axis]; });
        long total = 0, half = 0;
        for (const auto& e : cs) total += e.second;
        size_t cut = 0;
        while (cut < cs.size() - 1 && half + cs[cut].second <= total / 2) half += cs[cut++].second;
        if (cut == 0) cut = 1;
        Box other;
        other.colours.assign(cs.begin() + static_cast<long>(cut), cs.end());
        cs.resize(cut);
        boxes.push_back(std::move(other));
    }
    // centres, then a few rounds of k-means over the histogram
    std::vector<std::array<double, 3>> centre;
    for (const Box& b : boxes) {
        std::array<double, 3> s{0, 0, 0};
        double n = 0;
        for (const auto& [c, k] : b.colours) {
            for (int i = 0; i < 3; ++i) s[i] += c[i] * static_cast<double>(k);
            n += k;
        }
        centre.push_back({s[0] / n, s[1] / n, s[2] / n});
    }
    std::vector<std::pair<std::array<int, 3>, int>> all(hist.begin(), hist.end());
    for (int round = 0; round < 6; ++round) {
        std::vector<std::array<double, 4>> acc(centre.size(), {0, 0, 0, 0});
        for (const auto& [c, n] : all) {
            size_t best = 0;
            double bd = 1e18;
            for (size_t j = 0; j < centre.size(); ++j) {
                const double dr = c[0] - centre[j][0], dg = c[1] - centre[j][1], db = c[2] - centre[j][2];
                const double d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                if (d < bd) bd = d, best = j;
            }
            for (int i = 0; i < 3; ++i) acc[best][i] += c[i] * static_cast<double>(n);
            acc[best][3] += n;
        }
        for (size_t j = 0; j < centre.size(); ++j)
            if (acc[j][3] > 0) centre[j] = {acc[j][0] / acc[j][3], acc[j][1] / acc[j][3], acc[j][2] / acc[j][3]};
    }
    std::vector<rle8::Rgb> pal;
    for (const auto& c : centre)
        pal.push_back({static_cast<uint8_t>(std::lround(c[0])), static_cast<uint8_t>(std::lround(c[1])),
                       static_cast<uint8_t>(std::lround(c[2]))});
    while (pal.size() < 256) pal.push_back({0, 0, 0});
    return pal;
}

int to8(double v) { return static_cast<int>(std::lround(clamp01(v) * 255)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_background FONT.psf[.gz] OUT.bmp\n");
        return 2;
    }
    const PsfFont font = psf::load(argv[1]);
    if (!font.ok()) {
        std::fprintf(stderr, "make_background: cannot read the font %s\n", argv[1]);
        return 1;
    }

    draw_sky();
    draw_stars();
    draw_beam(600, -40, 250, 400, 0.16, Col{0.35, 0.6, 1.0});
    draw_beam(40, -40, 330, 380, 0.13, Col{1.0, 0.4, 0.8});
    draw_floor();
    draw_jukebox();
    draw_note(44, 250, 16, Col{1.0, 0.75, 0.3}, 0.85);
    draw_note(300, 228, 12, Col{0.4, 0.9, 1.0}, 0.8);
    draw_note(316, 300, 9, Col{1.0, 0.5, 0.8}, 0.7);
    draw_console();

    const double s1 = 4.0, s2 = 2.75;
    const std::vector<double> m1 = text_mask(font, "Dravelin", 22, -14, s1, 0.2, -6);
    draw_chrome(m1, -14 + 6 * s1, -14 + 26 * s1, Col{0.45, 0.75, 1.0}, Col{0.95, 0.98, 1.0}, Col{0.55, 0.25, 0.1},
                Col{1.0, 0.8, 0.35}, Col{0.3, 0.5, 1.0});
    const std::vector<double> m2 = text_mask(font, "Jukebox", 232, 92, s2, 0.2, -3);
    draw_chrome(m2, 92 + 6 * s2, 92 + 26 * s2, Col{1.0, 0.6, 0.95}, Col{1.0, 0.95, 1.0}, Col{0.45, 0.05, 0.35},
                Col{1.0, 0.45, 0.7}, Col{1.0, 0.3, 0.7});
    draw_badge(font, 572, 86, 61, 50);

    // reduce to 256 colours
    std::map<std::array<int, 3>, int> hist;
    for (const Col& c : img) ++hist[{to8(c.r), to8(c.g), to8(c.b)}];
    const std::vector<rle8::Rgb> pal = median_cut(hist, 256);
    std::map<std::array<int, 3>, uint8_t> nearest;
    std::vector<uint8_t> pixels(img.size());
    for (size_t i = 0; i < img.size(); ++i) {
        const std::array<int, 3> c{to8(img[i].r), to8(img[i].g), to8(img[i].b)};
        auto it = nearest.find(c);
        if (it == nearest.end()) {
            int best = 0;
            long bd = 1L << 40;
            for (int j = 0; j < 256; ++j) {
                const long dr = c[0] - pal[j].r, dg = c[1] - pal[j].g, db = c[2] - pal[j].b;
                const long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                if (d < bd) bd = d, best = j;
            }
            it = nearest.emplace(c, static_cast<uint8_t>(best)).first;
        }
        pixels[i] = it->second;
    }
    if (!rle8::write_file(argv[2], rle8::make_bmp(W, H, pal, pixels))) {
        std::fprintf(stderr, "make_background: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
