// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing surface: a 32-bit software bitmap with the drawing operations
// the screen needs (the part of the windowing system's graphics the program
// uses). Pixels are 0x00RRGGBB. Everything draws into the current drawing
// target and is clipped at every edge.
#pragma once

#include <cstdint>
#include <vector>

// A captured rectangle of pixels. Pixels of the rectangle that lay outside the
// surface when it was captured hold 0; they are clipped again when drawn.
struct IMAGE {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    bool empty() const { return w <= 0 || h <= 0; }
    void clear() {
        w = h = 0;
        px.clear();
    }
};

struct SURFACE {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t colour = 0;  // current colour value
    int rop = 0;          // current pen raster mode (gfx::Rop2)
    // Rows written since the changed rows were last taken (none when
    // changed_top > changed_bottom); a new surface counts as all changed.
    int32_t changed_top = 0, changed_bottom = 0x7FFFFFFF;
};

namespace gfx {

// Pen raster modes.
enum Rop2 { ROP_COPY, ROP_MERGE, ROP_MASK };
// Image combinations.
enum ImageOp { IMG_COPY, IMG_NOTCOPY, IMG_AND, IMG_OR };

// Surfaces are numbered handles (0 is never a valid handle).
int32_t create_surface(int32_t w, int32_t h);
void release_surface(int32_t handle);
void select_surface(int32_t handle);  // becomes the current drawing target
SURFACE* current();                   // nullptr when none is selected
SURFACE* surface(int32_t handle);

// Sets n pixels to one colour. Written eight pixels at a time, which the
// compiler turns into whole vector stores: a plain loop stores one pixel at a
// time, and a 640 by 480 fill took four times as long.
inline void fill_pixels(uint32_t* p, int64_t n, uint32_t v) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) p[i + k] = v;
    for (; i < n; ++i) p[i] = v;
}

// Converts a colour value (red + 256 green + 65536 blue) to a pixel and back.
inline uint32_t pixel_of(uint32_t colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
inline uint32_t colour_of(uint32_t pixel) { return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16); }

// Drawing state of the current target.
void set_colour(uint32_t colour);  // pen, text and solid-brush colour
uint32_t colour();
void set_rop(Rop2 rop);
Rop2 rop();

// Shapes, in the current colour and raster mode; corners are inclusive.
void rectangle(int32_t l, int32_t t, int32_t r, int32_t b);  // filled
void ellipse(int32_t l, int32_t t, int32_t r, int32_t b);    // filled
// Arc of the ellipse in the box, from angle a0 counter-clockwise to a1,
// degrees counted from three o'clock.
void arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t a0, int32_t a1);
void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // both ends drawn
void set_pixel(int32_t x, int32_t y, uint32_t colour);      // plain copy
uint32_t get_pixel(int32_t x, int32_t y);                   // colour value; 0 outside

// Images.
void capture(IMAGE& img, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void draw(const IMAGE& img, int32_t x, int32_t y, ImageOp op);

// Notes rows y0 .. y1 of a surface as written, by a caller that wrote its
// pixels itself.
void note_written(SURFACE* s, int32_t y0, int32_t y1);

// The rows of a surface written since the last call (top > bottom when
// none), and forgets them.
void take_changed_rows(SURFACE* s, int32_t& top, int32_t& bottom);

}  // namespace gfx
