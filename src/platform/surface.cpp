// SPDX-License-Identifier: GPL-2.0-or-later
// The software drawing surface and its operations.
#include "platform/surface.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/pages.h"

namespace gfx {
namespace {

std::vector<std::unique_ptr<SURFACE>> g_surfaces(1);  // slot 0 unused
int32_t g_current = 0;

inline uint32_t combine(uint32_t dst, uint32_t src, int rop) {
    switch (rop) {
        case ROP_MERGE: return dst | src;
        case ROP_MASK: return dst & src;
        default: return src;
    }
}

// Notes that the rows y0 .. y1 (on the surface) have been written.
inline void mark(SURFACE* s, int32_t y0, int32_t y1) {
    if (y0 < s->changed_top) s->changed_top = y0;
    if (y1 > s->changed_bottom) s->changed_bottom = y1;
}

// Plots one pixel in the current colour and raster mode.
inline void plot(SURFACE* s, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
    mark(s, y, y);
    uint32_t& d = s->px[static_cast<size_t>(y) * s->w + x];
    d = combine(d, pixel_of(s->colour), s->rop);
}

// Plots the horizontal run x1..x2 on row y, clipped.
inline void span(SURFACE* s, int32_t x1, int32_t x2, int32_t y) {
    if (y < 0 || y >= s->h) return;
    if (x1 < 0) x1 = 0;
    if (x2 >= s->w) x2 = s->w - 1;
    if (x1 > x2) return;
    mark(s, y, y);
    const uint32_t src = pixel_of(s->colour);
    uint32_t* row = &s->px[static_cast<size_t>(y) * s->w];
    if (s->rop == ROP_COPY)  // most runs: a plain fill
        fill_pixels(row + x1, x2 - x1 + 1, src);
    else
        for (int32_t x = x1; x <= x2; ++x) row[x] = combine(row[x], src, s->rop);
}

}  // namespace

int32_t create_surface(int32_t w, int32_t h) {
    auto s = std::make_unique<SURFACE>();
    s->w = w > 0 ? w : 0;
    s->h = h > 0 ? h : 0;
    const size_t n = static_cast<size_t>(s->w) * s->h;
    // its pages at once: a quarter to a half of the first clearing of the
    // 1.2 MB window surface went to faulting them in one by one
    s->px.reserve(n);
    platform::give_pages(s->px.data(), n * sizeof(uint32_t));
    s->px.assign(n, 0);
    for (size_t i = 1; i < g_surfaces.size(); ++i) {
        if (!g_surfaces[i]) {
            g_surfaces[i] = std::move(s);
            return static_cast<int32_t>(i);
        }
    }
    g_surfaces.push_back(std::move(s));
    return static_cast<int32_t>(g_surfaces.size() - 1);
}

void release_surface(int32_t handle) {
    if (handle <= 0 || handle >= static_cast<int32_t>(g_surfaces.size())) return;
    g_surfaces[handle].reset();
    if (g_current == handle) g_current = 0;
}

void select_surface(int32_t handle) { g_current = surface(handle) ? handle : 0; }

SURFACE* surface(int32_t handle) {
    if (handle <= 0 || handle >= static_cast<int32_t>(g_surfaces.size())) return nullptr;
    return g_surfaces[handle].get();
}

SURFACE* current() { return surface(g_current); }

void set_colour(uint32_t c) {
    if (SURFACE* s = current()) s->colour = c & 0xFFFFFF;
}
uint32_t colour() {
    SURFACE* s = current();
    return s ? s->colour : 0;
}
void set_rop(Rop2 r) {
    if (SURFACE* s = current()) s->rop = r;
}
Rop2 rop() {
    SURFACE* s = current();
    return s ? static_cast<Rop2>(s->rop) : ROP_COPY;
}

void rectangle(int32_t l, int32_t t, int32_t r, int32_t b) {
    SURFACE* s = current();
    if (!s || r < l || b < t) return;
    if (t < 0) t = 0;
    if (b >= s->h) b = s->h - 1;
    for (int32_t y = t; y <= b; ++y) span(s, l, r, y);
}

// The ellipse of a box is measured in doubled coordinates, so that boxes of
// odd and even size have exact centres: a pixel is inside when it lies within
// the ellipse whose half-axes are half a pixel longer than the box's.
void ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
    SURFACE* s = current();
    if (!s || r < l || b < t) return;
    const int64_t A = int64_t(r) - l + 1, B = int64_t(b) - t + 1;  // doubled half-axes + 1
    for (int32_t y = t; y <= b; ++y) {
        const int64_t Y2 = 2 * int64_t(y) - (int64_t(t) + b);
        // widest run on this row: X2^2 * B^2 + Y2^2 * A^2 < A^2 * B^2
        const double rest = 1.0 - double(Y2 * Y2) / double(B * B);
        if (rest <= 0) continue;
        const double half = double(A) * std::sqrt(rest);  // in doubled units
        int32_t x1 = l, x2 = r;
        // shrink from the edges while outside
        while (x1 <= x2) {
            const int64_t X2 = 2 * int64_t(x1) - (int64_t(l) + r);
            if (double(X2 < 0 ? -X2 : X2) < half) break;
            ++x1;
        }
        while (x2 >= x1) {
            const int64_t X2 = 2 * int64_t(x2) - (int64_t(l) + r);
            if (double(X2 < 0 ? -X2 : X2) < half) break;
            --x2;
        }
        if (x1 <= x2) span(s, x1, x2, y);
    }
}

namespace {

// Is the direction (dx, dy) (screen y grows downwards) within the arc that
// runs counter-clockwise from a0 to a1 degrees? Both ends belong to the arc.
bool in_arc(double dx, double dy, int32_t a0, int32_t a1) {
    double ang = std::atan2(-dy, dx) * 180.0 / M_PI;
    if (ang < 0) ang += 360.0;
    auto norm = [](int32_t a) {
        int32_t m = a % 360;
        return m < 0 ? m + 360 : m;
    };
    const double s = norm(a0);
    double e = norm(a1);
    if (e <= s) e += 360.0;
    const double eps = 1e-9;
    if (ang + eps < s) ang += 360.0;
    return ang >= s - eps && ang <= e + eps;
}

}  // namespace

void arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t a0, int32_t a1) {
    SURFACE* s = current();
    if (!s || r < l || b < t) return;
    // Worked out in the box's own coordinates (0 .. w - 1 across, 0 .. h - 1
    // down), so the curve is the same wherever the box lies, on the surface
    // or partly off it. A point halfway between two pixels is rounded
    // towards the centre on either side, which keeps the curve symmetric.
    const int32_t w = r - l + 1, h = b - t + 1;
    const double ax = (w - 1) / 2.0, by = (h - 1) / 2.0;  // half-axes, also the centre
    auto near_low = [](double v) { return static_cast<int32_t>(std::floor(v + 0.5)); };
    auto near_high = [](double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); };
    // The outline is the union of one point per column and one per row on
    // each side, which gives a thin, closed curve.
    auto put = [&](int32_t x, int32_t y) {
        if (in_arc(x - ax, y - by, a0, a1)) plot(s, l + x, t + y);
    };
    // Avoid plotting a pixel twice in merge or mask mode (harmless, as both
    // are idempotent, but keeps copy mode exact as well).
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    auto once = [&](int32_t x, int32_t y) {
        if (x < 0 || x >= w || y < 0 || y >= h) return;
        uint8_t& f = seen[static_cast<size_t>(y) * w + x];
        if (!f) {
            f = 1;
            put(x, y);
        }
    };
    for (int32_t x = 0; x < w; ++x) {
        const double u = ax > 0 ? (x - ax) / ax : 0.0;
        const double v = 1.0 - u * u;
        const double dy = v > 0 ? by * std::sqrt(v) : 0.0;
        once(x, near_low(by - dy));
        once(x, near_high(by + dy));
    }
    for (int32_t y = 0; y < h; ++y) {
        const double u = by > 0 ? (y - by) / by : 0.0;
        const double v = 1.0 - u * u;
        const double dx = v > 0 ? ax * std::sqrt(v) : 0.0;
        once(near_low(ax - dx), y);
        once(near_high(ax + dx), y);
    }
}

void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SURFACE* s = current();
    if (!s) return;
    int64_t dx = std::llabs(int64_t(x2) - x1), dy = -std::llabs(int64_t(y2) - y1);
    const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    int64_t x = x1, y = y1;
    for (;;) {
        plot(s, static_cast<int32_t>(x), static_cast<int32_t>(y));
        if (x == x2 && y == y2) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void set_pixel(int32_t x, int32_t y, uint32_t c) {
    SURFACE* s = current();
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return;
    mark(s, y, y);
    s->px[static_cast<size_t>(y) * s->w + x] = pixel_of(c & 0xFFFFFF);
}

uint32_t get_pixel(int32_t x, int32_t y) {
    SURFACE* s = current();
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
    return colour_of(s->px[static_cast<size_t>(y) * s->w + x]);
}

void capture(IMAGE& img, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SURFACE* s = current();
    const int64_t w = int64_t(x2) - x1 + 1, h = int64_t(y2) - y1 + 1;
    if (!s || w <= 0 || h <= 0 || w > 65536 || h > 65536) {
        img.clear();
        return;
    }
    img.w = static_cast<int32_t>(w);
    img.h = static_cast<int32_t>(h);
    img.px.assign(static_cast<size_t>(w * h), 0);
    // clipped copy of the part that lies on the surface
    const int32_t cx1 = x1 < 0 ? 0 : x1, cy1 = y1 < 0 ? 0 : y1;
    const int32_t cx2 = x2 >= s->w ? s->w - 1 : x2, cy2 = y2 >= s->h ? s->h - 1 : y2;
    for (int32_t y = cy1; y <= cy2; ++y) {
        const uint32_t* src = &s->px[static_cast<size_t>(y) * s->w];
        uint32_t* dst = &img.px[static_cast<size_t>(y - y1) * img.w];
        for (int32_t x = cx1; x <= cx2; ++x) dst[x - x1] = src[x];
    }
}

void draw(const IMAGE& img, int32_t x, int32_t y, ImageOp op) {
    SURFACE* s = current();
    if (!s || img.empty()) return;
    const int32_t sx1 = x < 0 ? -x : 0, sy1 = y < 0 ? -y : 0;
    int32_t sx2 = img.w - 1, sy2 = img.h - 1;
    if (int64_t(x) + sx2 >= s->w) sx2 = s->w - 1 - x;
    if (int64_t(y) + sy2 >= s->h) sy2 = s->h - 1 - y;
    if (sx1 > sx2 || sy1 > sy2) return;
    mark(s, y + sy1, y + sy2);
    const int32_t n = sx2 - sx1 + 1;
    for (int32_t j = sy1; j <= sy2; ++j) {
        // both pointers start at the first visible column: for an image
        // hanging over the left edge, the surface's column x itself lies
        // before the row (before the buffer on row 0)
        const uint32_t* src = &img.px[static_cast<size_t>(j) * img.w + sx1];
        uint32_t* dst = &s->px[static_cast<size_t>(y + j) * s->w + (x + sx1)];
        switch (op) {
            case IMG_COPY:
                for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
                break;
            case IMG_NOTCOPY:
                for (int32_t i = 0; i < n; ++i) dst[i] = ~src[i] & 0xFFFFFF;
                break;
            case IMG_AND:
                for (int32_t i = 0; i < n; ++i) dst[i] &= src[i];
                break;
            case IMG_OR:
                for (int32_t i = 0; i < n; ++i) dst[i] |= src[i];
                break;
        }
    }
}

void note_written(SURFACE* s, int32_t y0, int32_t y1) {
    if (s && y0 <= y1) mark(s, y0, y1);
}

void take_changed_rows(SURFACE* s, int32_t& top, int32_t& bottom) {
    if (!s) {
        top = 1;
        bottom = 0;
        return;
    }
    top = s->changed_top < 0 ? 0 : s->changed_top;
    bottom = s->changed_bottom >= s->h ? s->h - 1 : s->changed_bottom;
    s->changed_top = 0x7FFFFFFF;
    s->changed_bottom = -1;
}

}  // namespace gfx
