// SPDX-License-Identifier: GPL-2.0-or-later
// The software drawing surface: shapes, pen raster modes, images and
// clipping at the edges and corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "state/globals.h"
#include "platform/surface.h"
#include "support/fixture.h"

namespace {

using gfx::ImageOp;
using gfx::Rop2;

// A deterministic 24-bit pixel pattern, different for every seed.
uint32_t pattern(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h & 0xFFFFFF;
}

// A colour value: red + 256 green + 65536 blue.
uint32_t value(uint32_t r, uint32_t g, uint32_t b) { return r + 256 * g + 65536 * b; }

void fill_pattern(uint32_t seed) {
    SURFACE* s = gfx::current();
    for (int32_t y = 0; y < s->h; ++y)
        for (int32_t x = 0; x < s->w; ++x) s->px[static_cast<size_t>(y) * s->w + x] = pattern(x, y, seed);
}

void fill_pixels(uint32_t px) {
    SURFACE* s = gfx::current();
    std::fill(s->px.begin(), s->px.end(), px);
}

std::vector<uint32_t> snapshot() { return gfx::current()->px; }

uint32_t raw(int32_t x, int32_t y) {
    SURFACE* s = gfx::current();
    return s->px[static_cast<size_t>(y) * s->w + x];
}

// A surface of the test's own, selected while it lives; the fixture's
// surface is selected again afterwards.
struct Scratch {
    int32_t handle;
    Scratch(int32_t w, int32_t h) : handle(gfx::create_surface(w, h)) { gfx::select_surface(handle); }
    ~Scratch() {
        gfx::release_surface(handle);
        gfx::select_surface(NEWDC[0]);
    }
    SURFACE* s() const { return gfx::surface(handle); }
};

// Pixels of the current surface that are not 0 (what a shape drew in white
// on black).
std::set<std::pair<int32_t, int32_t>> lit() {
    std::set<std::pair<int32_t, int32_t>> out;
    SURFACE* s = gfx::current();
    for (int32_t y = 0; y < s->h; ++y)
        for (int32_t x = 0; x < s->w; ++x)
            if (s->px[static_cast<size_t>(y) * s->w + x]) out.insert({x, y});
    return out;
}

// What a shape covers: drawn in white by copy on a black surface.
std::set<std::pair<int32_t, int32_t>> coverage(const std::function<void()>& shape) {
    fill_pixels(0);
    gfx::set_rop(gfx::ROP_COPY);
    gfx::set_colour(0xFFFFFF);
    shape();
    return lit();
}

// Number of pixels where two pixel buffers differ, and the first of them.
std::string differences(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int32_t w) {
    size_t n = 0, first = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i] && n++ == 0) first = i;
    if (got.size() != want.size()) return "sizes differ";
    if (!n) return "";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%zu pixels differ, first at (%zu, %zu): %06X instead of %06X", n, first % w,
                  first / w, got[first], want[first]);
    return buf;
}

// 4- or 8-connected flood fill over the pixels for which pass() holds.
std::vector<uint8_t> flood(int32_t w, int32_t h, int32_t x0, int32_t y0, bool eight,
                           const std::function<bool(int32_t, int32_t)>& pass) {
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    std::vector<std::pair<int32_t, int32_t>> todo{{x0, y0}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        uint8_t& f = seen[static_cast<size_t>(y) * w + x];
        if (f || !pass(x, y)) continue;
        f = 1;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && (eight || !dx || !dy)) todo.push_back({x + dx, y + dy});
    }
    return seen;
}

// ---------------------------------------------------------------- images

struct Rect {
    const char* where;
    int32_t x1, y1, x2, y2;
};

// Regions like those the sprite pass saves and restores: 16 by 16 for the
// pointer, 8 by 8 for sparkles, and more than the whole surface.
const Rect kRegions[] = {
    {"inside", 300, 200, 315, 215},
    {"top-left", -5, -7, 10, 8},
    {"top-right", 630, -3, 645, 12},
    {"bottom-left", -9, 470, 6, 485},
    {"bottom-right", 632, 472, 647, 487},
    {"bottom-right corner pixel", 639, 479, 654, 494},
    {"sparkle top-left", -4, -4, 3, 3},
    {"sparkle bottom-right", 636, 476, 643, 483},
    {"wholly left", -30, 100, -15, 115},
    {"wholly above", 100, -16, 115, -1},
    {"wholly right", 640, 100, 655, 115},
    {"wholly below", 100, 480, 115, 495},
    {"wholly beyond a corner", 700, 500, 715, 515},
    {"whole surface and more", -1, -1, 640, 480},
};

using SurfaceImages = HeadlessTest;
using SurfaceShapes = HeadlessTest;
using SurfaceClipping = HeadlessTest;

TEST_F(SurfaceImages, CaptureAndDrawBackRestoreExactlyAtEdgesAndCorners) {
    for (const Rect& r : kRegions) {
        SCOPED_TRACE(r.where);
        fill_pattern(1);
        const std::vector<uint32_t> before = snapshot();

        IMAGE img;
        gfx::capture(img, r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(img.w, r.x2 - r.x1 + 1);
        EXPECT_EQ(img.h, r.y2 - r.y1 + 1);

        // Drawn back over the unchanged surface: nothing changes.
        gfx::draw(img, r.x1, r.y1, gfx::IMG_COPY);
        EXPECT_EQ(differences(snapshot(), before, 640), "");

        // Drawn back over a wiped surface: exactly the region comes back.
        fill_pixels(0x5A5A5A);
        gfx::draw(img, r.x1, r.y1, gfx::IMG_COPY);
        std::vector<uint32_t> want(before.size());
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) {
                const bool in = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
                want[static_cast<size_t>(y) * 640 + x] = in ? before[static_cast<size_t>(y) * 640 + x] : 0x5A5A5A;
            }
        EXPECT_EQ(differences(snapshot(), want, 640), "");
    }
}

TEST_F(SurfaceImages, CaptureOfAnEmptyOrBackwardRectangleIsEmpty) {
    IMAGE img;
    gfx::capture(img, 0, 0, 15, 15);
    ASSERT_FALSE(img.empty());
    gfx::capture(img, 10, 10, 9, 20);
    EXPECT_TRUE(img.empty());
    gfx::capture(img, 10, 10, 20, 9);
    EXPECT_TRUE(img.empty());
    fill_pattern(2);
    const std::vector<uint32_t> before = snapshot();
    gfx::draw(img, 10, 10, gfx::IMG_COPY);  // an empty image draws nothing
    EXPECT_EQ(differences(snapshot(), before, 640), "");
}

// The four image combinations, drawn inside and across every edge and corner:
// each pixel under the image is combined bit by bit, every other pixel keeps
// its value.
TEST_F(SurfaceImages, CopyInvertedAndOrGiveTheBitwiseResults) {
    IMAGE src;
    {
        Scratch sheet(16, 16);
        fill_pattern(7);
        gfx::capture(src, 0, 0, 15, 15);
    }
    ASSERT_EQ(src.w, 16);
    const struct {
        ImageOp op;
        const char* name;
        uint32_t (*combine)(uint32_t img, uint32_t dst);
    } ops[] = {
        {gfx::IMG_COPY, "copy", [](uint32_t a, uint32_t) { return a; }},
        {gfx::IMG_NOTCOPY, "inverted copy", [](uint32_t a, uint32_t) { return ~a & 0xFFFFFF; }},
        {gfx::IMG_AND, "and", [](uint32_t a, uint32_t b) { return a & b; }},
        {gfx::IMG_OR, "or", [](uint32_t a, uint32_t b) { return a | b; }},
    };
    const std::pair<int32_t, int32_t> places[] = {{100, 100}, {-5, -9},   {630, -3},  {-15, 470},
                                                  {632, 472}, {639, 479}, {-16, 0},   {640, 100},
                                                  {0, 480},   {0, -16},   {-15, -15}, {624, 464}};
    for (const auto& o : ops)
        for (const auto& [px, py] : places) {
            SCOPED_TRACE(std::string(o.name) + " at " + std::to_string(px) + "," + std::to_string(py));
            fill_pattern(3);
            const std::vector<uint32_t> before = snapshot();
            gfx::draw(src, px, py, o.op);
            std::vector<uint32_t> want = before;
            for (int32_t j = 0; j < 16; ++j)
                for (int32_t i = 0; i < 16; ++i) {
                    const int32_t x = px + i, y = py + j;
                    if (x < 0 || y < 0 || x >= 640 || y >= 480) continue;
                    uint32_t& w = want[static_cast<size_t>(y) * 640 + x];
                    w = o.combine(src.px[static_cast<size_t>(j) * 16 + i], w);
                }
            EXPECT_EQ(differences(snapshot(), want, 640), "");
        }
}

// The component view of the same rules, as the block-font renderer relies on
// them: inverting white gives black, AND keeps a colour under white, OR puts
// a colour over black.
TEST_F(SurfaceImages, CombinationsActOnEveryColourComponent) {
    IMAGE white;
    gfx::set_pixel(0, 0, 0xFFFFFF);
    gfx::capture(white, 0, 0, 0, 0);
    gfx::set_pixel(5, 5, value(12, 200, 99));
    gfx::draw(white, 5, 5, gfx::IMG_AND);
    EXPECT_EQ(pixel_at(5, 5), (RGB{12, 200, 99}));
    gfx::draw(white, 5, 5, gfx::IMG_NOTCOPY);
    EXPECT_EQ(pixel_at(5, 5), (RGB{0, 0, 0}));
    IMAGE colour;
    gfx::set_pixel(1, 0, value(0x81, 0x42, 0x24));
    gfx::capture(colour, 1, 0, 1, 0);
    gfx::set_pixel(6, 6, value(0x18, 0x24, 0x42));
    gfx::draw(colour, 6, 6, gfx::IMG_OR);
    EXPECT_EQ(pixel_at(6, 6), (RGB{0x99, 0x66, 0x66}));
    gfx::draw(colour, 6, 6, gfx::IMG_NOTCOPY);
    EXPECT_EQ(pixel_at(6, 6), (RGB{0x7E, 0xBD, 0xDB}));
}

// ---------------------------------------------------------------- clipping

// A shape drawn on a small surface at (x, y) must give exactly the pixels of
// the same shape drawn on a larger surface at (x + M, y + M), seen through a
// window of the small surface's size: clipping may drop what lies outside
// but never move, wrap or add a pixel.
enum ClipKind { RECTANGLE, ELLIPSE, ARC, LINE, PIXEL, IMAGE_DRAW };

struct ClipShape {
    const char* name;
    ClipKind kind;
    int32_t x1, y1, x2, y2;  // box, line ends, pixel or image corner
    int32_t a0 = 0, a1 = 0;  // arc angles; the image combination
};

void draw_shape(const ClipShape& c, int32_t dx, int32_t dy, const IMAGE& sprite) {
    switch (c.kind) {
        case RECTANGLE: gfx::rectangle(c.x1 + dx, c.y1 + dy, c.x2 + dx, c.y2 + dy); break;
        case ELLIPSE: gfx::ellipse(c.x1 + dx, c.y1 + dy, c.x2 + dx, c.y2 + dy); break;
        case ARC: gfx::arc(c.x1 + dx, c.y1 + dy, c.x2 + dx, c.y2 + dy, c.a0, c.a1); break;
        case LINE: gfx::line(c.x1 + dx, c.y1 + dy, c.x2 + dx, c.y2 + dy); break;
        case PIXEL: gfx::set_pixel(c.x1 + dx, c.y1 + dy, 0xFF0000); break;
        case IMAGE_DRAW: gfx::draw(sprite, c.x1 + dx, c.y1 + dy, static_cast<ImageOp>(c.a0)); break;
    }
}

TEST_F(SurfaceClipping, ClippedDrawingMatchesTheUnclippedDrawing) {
    constexpr int32_t W = 40, H = 30, M = 64;
    IMAGE sprite;
    {
        Scratch sheet(16, 16);
        fill_pattern(9);
        gfx::capture(sprite, 0, 0, 15, 15);
    }
    std::vector<ClipShape> shapes = {
        {"rectangle over the top-left corner", RECTANGLE, -10, -8, 5, 6},
        {"rectangle over the bottom-right corner", RECTANGLE, 30, 20, 50, 40},
        {"rectangle over everything", RECTANGLE, -3, -3, W + 2, H + 2},
        {"rectangle wholly left", RECTANGLE, -20, 5, -1, 10},
        {"rectangle wholly below", RECTANGLE, 5, H, 10, H + 9},
        {"circle r24 at the top-left corner", ELLIPSE, -24, -24, 24, 24},
        {"circle r24 at the bottom-right corner", ELLIPSE, W - 25, H - 25, W + 23, H + 23},
        {"ellipse across the top edge", ELLIPSE, 5, -20, 34, 9},
        {"ellipse across the right edge, even box", ELLIPSE, 25, 3, 54, 22},
        {"ellipse around the surface", ELLIPSE, -30, -30, W + 29, H + 29},
        {"ellipse wholly above", ELLIPSE, 0, -40, 20, -1},
        {"arc top-left quarter at the corner", ARC, -10, -10, 38, 38, 90, 180},
        {"arc bottom-right quarter at the corner", ARC, -5, -12, 43, 36, 270, 0},
        {"arc top-right quarter over the right edge", ARC, 10, 2, 58, 50, 0, 90},
        {"arc bottom-left quarter over the left edge", ARC, -30, -20, 18, 28, 180, 270},
        {"full arc of a 30 by 30 box over the top-left corner", ARC, -25, -25, 4, 4, 0, 360},
        {"full arc of a 31 by 36 box over the top-left corner", ARC, -4, -4, 26, 31, 0, 360},
        {"arc of an even box around the surface", ARC, -20, -25, 59, 54, 0, 360},
        {"line through the surface", LINE, -20, -7, W + 15, H + 4},
        {"line from outside to a corner", LINE, W + 20, -9, W - 1, 0},
        {"steep line over the bottom edge", LINE, 12, 10, 17, H + 30},
        {"line along the outside of the left edge", LINE, -1, -5, -1, H + 5},
        {"pixel left of the surface", PIXEL, -1, 3, 0, 0},
        {"pixel right of the surface", PIXEL, W, 3, 0, 0},
        {"pixel above the surface", PIXEL, 3, -1, 0, 0},
        {"pixel below the surface", PIXEL, 3, H, 0, 0},
    };
    const std::pair<int32_t, int32_t> sprite_places[] = {{-7, -5},       {30, -9},   {-11, 20}, {31, 22},
                                                         {W - 1, H - 1}, {-16, -16}, {W, 0}};
    for (const auto& [x, y] : sprite_places)
        for (ImageOp op : {gfx::IMG_COPY, gfx::IMG_NOTCOPY, gfx::IMG_AND, gfx::IMG_OR})
            shapes.push_back({"image", IMAGE_DRAW, x, y, 0, 0, op});

    Scratch big(W + 2 * M, H + 2 * M);
    const int32_t small_h = gfx::create_surface(W, H);
    for (const ClipShape& shape : shapes)
        for (Rop2 rop : {gfx::ROP_COPY, gfx::ROP_MERGE, gfx::ROP_MASK}) {
            SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(shape.x1) + "," + std::to_string(shape.y1) +
                         " in raster mode " + std::to_string(rop));
            gfx::select_surface(big.handle);
            fill_pattern(4);
            gfx::set_colour(0x3C96E1);
            gfx::set_rop(rop);
            draw_shape(shape, M, M, sprite);

            gfx::select_surface(small_h);
            SURFACE* s = gfx::current();
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) s->px[static_cast<size_t>(y) * W + x] = pattern(x + M, y + M, 4);
            gfx::set_colour(0x3C96E1);
            gfx::set_rop(rop);
            draw_shape(shape, 0, 0, sprite);

            std::vector<uint32_t> want(static_cast<size_t>(W) * H);
            const SURFACE* b = big.s();
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    want[static_cast<size_t>(y) * W + x] = b->px[static_cast<size_t>(y + M) * b->w + x + M];
            EXPECT_EQ(differences(s->px, want, W), "");
        }
    gfx::release_surface(small_h);
}

// ---------------------------------------------------------------- pen modes

struct Shape {
    const char* name;
    std::function<void()> draw;
};

const std::vector<Shape>& panel_shapes() {
    static const std::vector<Shape> shapes = {
        {"rectangle", [] { gfx::rectangle(186, 216, 469, 279); }},
        {"rectangle over the bottom-right corner", [] { gfx::rectangle(600, 450, 640, 480); }},
        {"circle r24", [] { gfx::ellipse(162, 194, 210, 242); }},
        {"circle r24 over the top-left corner", [] { gfx::ellipse(-10, -20, 38, 28); }},
        {"arc top left", [] { gfx::arc(160, 192, 208, 240, 90, 180); }},
        {"arc top right", [] { gfx::arc(447, 192, 495, 240, 0, 90); }},
        {"arc bottom left", [] { gfx::arc(160, 255, 208, 303, 180, 270); }},
        {"arc bottom right", [] { gfx::arc(447, 255, 495, 303, 270, 0); }},
        {"arc over the right edge", [] { gfx::arc(610, 100, 658, 148, 270, 0); }},
        {"line across", [] { gfx::line(184, 192, 471, 192); }},
        {"line down", [] { gfx::line(160, 216, 160, 279); }},
        {"slanted line off the surface", [] { gfx::line(500, 400, 700, 520); }},
    };
    return shapes;
}

// Merge (surface OR pen) and mask (surface AND pen) change exactly the pixels
// the shape covers, component by component, and a second drawing changes
// nothing more.
TEST_F(SurfaceShapes, MergeAndMaskPenModesOnEveryShape) {
    const struct {
        Rop2 rop;
        RGB pen;
        RGB (*expect)(RGB under, RGB pen);
    } modes[] = {
        {gfx::ROP_MERGE,
         {255, 0, 0},
         [](RGB u, RGB) {
             return RGB{255, u.g, u.b};
         }},  // the panel outline
        {gfx::ROP_MASK,
         {0, 0, 255},
         [](RGB u, RGB) {
             return RGB{0, 0, u.b};
         }},  // the panel inside
        {gfx::ROP_MERGE,
         {0x35, 0xC6, 0x0F},
         [](RGB u, RGB p) {
             return RGB{u.r | p.r, u.g | p.g, u.b | p.b};
         }},
        {gfx::ROP_MASK,
         {0x35, 0xC6, 0x0F},
         [](RGB u, RGB p) {
             return RGB{u.r & p.r, u.g & p.g, u.b & p.b};
         }},
    };
    for (const Shape& shape : panel_shapes()) {
        const auto covered = coverage(shape.draw);
        ASSERT_FALSE(covered.empty()) << shape.name;
        for (const auto& m : modes) {
            SCOPED_TRACE(std::string(shape.name) + " in raster mode " + std::to_string(m.rop));
            fill_pattern(5);
            std::vector<RGB> under;
            for (int32_t y = 0; y < 480; ++y)
                for (int32_t x = 0; x < 640; ++x) under.push_back(pixel_at(x, y));
            gfx::set_colour(static_cast<uint32_t>(m.pen.r + 256 * m.pen.g + 65536 * m.pen.b));
            gfx::set_rop(m.rop);
            shape.draw();
            const std::vector<uint32_t> once = snapshot();
            int wrong = 0;
            for (int32_t y = 0; y < 480; ++y)
                for (int32_t x = 0; x < 640; ++x) {
                    const RGB u = under[static_cast<size_t>(y) * 640 + x];
                    const RGB want = covered.count({x, y}) ? m.expect(u, m.pen) : u;
                    if (!(pixel_at(x, y) == want) && wrong++ < 3)
                        ADD_FAILURE() << "(" << x << "," << y << ") is " << pixel_at(x, y) << ", expected " << want;
                }
            EXPECT_EQ(wrong, 0);
            shape.draw();
            EXPECT_EQ(differences(snapshot(), once, 640), "") << "a second drawing changed the surface";
            gfx::set_rop(gfx::ROP_COPY);
        }
    }
}

// ---------------------------------------------------------------- shapes

TEST_F(SurfaceShapes, RectangleCoversItsInclusiveCorners) {
    const auto px = coverage([] { gfx::rectangle(2, 3, 5, 7); });
    std::set<std::pair<int32_t, int32_t>> want;
    for (int32_t y = 3; y <= 7; ++y)
        for (int32_t x = 2; x <= 5; ++x) want.insert({x, y});
    EXPECT_EQ(px, want);
    EXPECT_EQ(coverage([] { gfx::rectangle(9, 9, 9, 9); }), (std::set<std::pair<int32_t, int32_t>>{{9, 9}}));
}

// The corner circles of a panel: radius 24 on the square from (cx - 24,
// cy - 24) to (cx + 24, cy + 24).
TEST_F(SurfaceShapes, FilledCircleOfRadius24) {
    const int32_t cx = 200, cy = 150, r = 24;
    const auto px = coverage([&] { gfx::ellipse(cx - r, cy - r, cx + r, cy + r); });
    ASSERT_FALSE(px.empty());
    for (const auto& [x, y] : px) {
        EXPECT_TRUE(x >= cx - r && x <= cx + r && y >= cy - r && y <= cy + r) << "outside the box: " << x << "," << y;
        const int32_t dx = x - cx, dy = y - cy;
        // the same shape in every quarter and on both sides of the diagonals
        EXPECT_TRUE(px.count({cx - dx, cy + dy}) && px.count({cx + dx, cy - dy}) && px.count({cx + dy, cy + dx}))
            << "not symmetric at " << x << "," << y;
        EXPECT_LE(4 * (dx * dx + dy * dy), (2 * r + 1) * (2 * r + 1)) << "beyond the box's circle: " << x << "," << y;
    }
    // everything within the radius, the four axis ends among it
    for (int32_t y = cy - r; y <= cy + r; ++y)
        for (int32_t x = cx - r; x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                EXPECT_TRUE(px.count({x, y})) << "missing inside the radius: " << x << "," << y;
            }
    EXPECT_TRUE(px.count({cx + r, cy}) && px.count({cx - r, cy}) && px.count({cx, cy + r}) && px.count({cx, cy - r}));
    EXPECT_FALSE(px.count({cx - r, cy - r}) || px.count({cx + r, cy + r}));
}

// Boxes of odd and even sizes, thin and round.
const Rect kBoxes[] = {{"1 by 1", 50, 50, 50, 50},    {"2 by 2", 50, 50, 51, 51},   {"2 by 7", 50, 50, 51, 56},
                       {"3 by 5", 50, 50, 52, 54},    {"6 by 6", 50, 50, 55, 55},   {"10 by 4", 50, 50, 59, 53},
                       {"30 by 30", 50, 50, 79, 79},  {"49 by 49", 50, 50, 98, 98}, {"50 by 30", 50, 50, 99, 79},
                       {"92 by 49", 50, 50, 141, 98}, {"1 by 20", 50, 50, 50, 69}};

// Each side of the box is touched, and the shape is its own mirror image
// across both middle lines of the box.
void expect_fills_its_box_symmetrically(const std::set<std::pair<int32_t, int32_t>>& px, const Rect& b) {
    bool left = false, right = false, top = false, bottom = false;
    for (const auto& [x, y] : px) {
        EXPECT_TRUE(x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2) << "outside the box: " << x << "," << y;
        EXPECT_TRUE(px.count({b.x1 + b.x2 - x, y}) && px.count({x, b.y1 + b.y2 - y}))
            << "not symmetric at " << x << "," << y;
        left |= x == b.x1;
        right |= x == b.x2;
        top |= y == b.y1;
        bottom |= y == b.y2;
    }
    EXPECT_TRUE(left && right && top && bottom);
}

TEST_F(SurfaceShapes, EllipseStaysInItsBoxAndTouchesEverySide) {
    for (const Rect& b : kBoxes) {
        SCOPED_TRACE(b.where);
        const auto px = coverage([&] { gfx::ellipse(b.x1, b.y1, b.x2, b.y2); });
        expect_fills_its_box_symmetrically(px, b);
        // one unbroken run on every row
        for (int32_t y = b.y1; y <= b.y2; ++y) {
            int32_t runs = 0;
            for (int32_t x = b.x1; x <= b.x2 + 1; ++x)
                if (px.count({x, y}) && !px.count({x - 1, y})) ++runs;
            EXPECT_LE(runs, 1) << "row " << y;
        }
    }
}

TEST_F(SurfaceShapes, FullArcIsOneSymmetricCurveTouchingEverySide) {
    for (const Rect& b : kBoxes) {
        SCOPED_TRACE(b.where);
        const auto px = coverage([&] { gfx::arc(b.x1, b.y1, b.x2, b.y2, 0, 360); });
        ASSERT_FALSE(px.empty());
        expect_fills_its_box_symmetrically(px, b);
        const auto [x0, y0] = *px.begin();
        const auto reach = flood(640, 480, x0, y0, true, [&](int32_t x, int32_t y) { return px.count({x, y}) > 0; });
        for (const auto& [x, y] : px)
            EXPECT_TRUE(reach[static_cast<size_t>(y) * 640 + x]) << "broken at " << x << "," << y;
    }
}

struct Quarter {
    const char* name;
    int32_t a0, a1;
    int32_t sx, sy;  // the quarter's side of the centre (screen y grows down)
};

const Quarter kQuarters[] = {
    {"top left", 90, 180, -1, -1},
    {"top right", 0, 90, 1, -1},
    {"bottom left", 180, 270, -1, 1},
    {"bottom right", 270, 0, 1, 1},
};

TEST_F(SurfaceShapes, QuarterArcsOfRadius24StayInTheirQuarterAndReachBothEnds) {
    const int32_t cx = 300, cy = 200, r = 24;
    std::set<std::pair<int32_t, int32_t>> shape[4];
    for (int q = 0; q < 4; ++q) {
        const Quarter& k = kQuarters[q];
        SCOPED_TRACE(k.name);
        shape[q] = coverage([&] { gfx::arc(cx - r, cy - r, cx + r, cy + r, k.a0, k.a1); });
        ASSERT_FALSE(shape[q].empty());
        for (const auto& [x, y] : shape[q]) {
            EXPECT_TRUE((x - cx) * k.sx >= 0 && (y - cy) * k.sy >= 0) << "outside the quarter: " << x << "," << y;
            const double d = std::hypot(x - cx, y - cy);
            EXPECT_NEAR(d, r, 1.0) << "off the circle: " << x << "," << y;
        }
        // both ends, on the axes, where the panel's straight lines begin
        EXPECT_TRUE(shape[q].count({cx + k.sx * r, cy})) << "no end on the horizontal axis";
        EXPECT_TRUE(shape[q].count({cx, cy + k.sy * r})) << "no end on the vertical axis";
        // one piece from end to end
        const auto reach = flood(640, 480, cx + k.sx * r, cy, true, [&](int32_t x, int32_t y) {
            return shape[q].count({x, y}) > 0;
        });
        for (const auto& [x, y] : shape[q]) EXPECT_TRUE(reach[static_cast<size_t>(y) * 640 + x]) << x << "," << y;
    }
    // the quarters are mirror images of each other
    auto mirrored = [&](int q, int32_t mx, int32_t my) {
        std::set<std::pair<int32_t, int32_t>> out;
        for (const auto& [x, y] : shape[q]) out.insert({cx + mx * (x - cx), cy + my * (y - cy)});
        return out;
    };
    EXPECT_EQ(mirrored(0, -1, 1), shape[1]);
    EXPECT_EQ(mirrored(0, 1, -1), shape[2]);
    EXPECT_EQ(mirrored(0, -1, -1), shape[3]);
}

// The outline of a framed panel: four quarter circles of radius 24 and four
// straight lines between their ends, drawn by merge. It must be one closed
// curve inside the panel's rectangle, with the rounded corners outside it.
TEST_F(SurfaceShapes, PanelOutlineIsClosedWithoutGaps) {
    const struct {
        const char* name;
        int32_t col, row, width, height;  // in 16-pixel cells
    } panels[] = {
        {"dialog 21 by 7", 10, 12, 21, 7},
        {"whole surface", 0, 0, 40, 30},
        {"6 cells wide", 17, 3, 6, 7},
        {"4 by 4 in the bottom-right corner", 36, 26, 4, 4},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.name);
        const int32_t L = 16 * p.col, T = 16 * p.row, R = L + 16 * p.width - 1, B = T + 16 * p.height - 1, r = 24;
        fill_pixels(0);
        gfx::set_colour(0x0000FF);  // red
        gfx::set_rop(gfx::ROP_MERGE);
        gfx::arc(L, T, L + 2 * r, T + 2 * r, 90, 180);
        gfx::arc(R - 2 * r, T, R, T + 2 * r, 0, 90);
        gfx::arc(L, B - 2 * r, L + 2 * r, B, 180, 270);
        gfx::arc(R - 2 * r, B - 2 * r, R, B, 270, 0);
        gfx::line(L + r, T, R - r, T);
        gfx::line(L + r, B, R - r, B);
        gfx::line(L, T + r, L, B - r);
        gfx::line(R, T + r, R, B - r);
        gfx::set_rop(gfx::ROP_COPY);

        const auto outline = lit();
        for (const auto& [x, y] : outline)
            EXPECT_TRUE(x >= L && x <= R && y >= T && y <= B) << "outside the panel: " << x << "," << y;
        for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
                 {L + r, T}, {R - r, T}, {L + r, B}, {R - r, B}, {L, T + r}, {L, B - r}, {R, T + r}, {R, B - r}})
            EXPECT_TRUE(outline.count({x, y})) << "join point missing: " << x << "," << y;

        // From the middle, a 4-connected fill through the unlit pixels must
        // stay within the outline: it reaches neither the rectangle's corners
        // nor anything beyond it.
        const auto inside =
            flood(640, 480, (L + R) / 2, (T + B) / 2, false, [&](int32_t x, int32_t y) { return raw(x, y) == 0; });
        for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{L, T}, {R, T}, {L, B}, {R, B}})
            EXPECT_FALSE(inside[static_cast<size_t>(y) * 640 + x]) << "the fill leaks to the corner " << x << "," << y;
        int32_t leaks = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x)
                if (inside[static_cast<size_t>(y) * 640 + x] && (x <= L || x >= R || y <= T || y >= B)) ++leaks;
        EXPECT_EQ(leaks, 0);
        EXPECT_TRUE(inside[static_cast<size_t>(T + r) * 640 + L + 1]) << "the inside does not reach the left edge";
    }
}

TEST_F(SurfaceShapes, LinesIncludeBothEndsWithOnePixelPerStep) {
    const Rect lines[] = {{"across", 184, 192, 471, 192},    {"down", 160, 216, 160, 279},
                          {"backwards", 471, 303, 184, 303}, {"up", 495, 279, 495, 216},
                          {"one point", 50, 60, 50, 60},     {"diagonal", 10, 10, 40, 40},
                          {"shallow", 10, 100, 90, 117},     {"steep left", 300, 10, 290, 200}};
    for (const Rect& l : lines) {
        SCOPED_TRACE(l.where);
        const auto px = coverage([&] { gfx::line(l.x1, l.y1, l.x2, l.y2); });
        EXPECT_TRUE(px.count({l.x1, l.y1}) && px.count({l.x2, l.y2}));
        const int32_t steps = std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1));
        EXPECT_EQ(px.size(), static_cast<size_t>(steps + 1));
        const bool wide = std::abs(l.x2 - l.x1) >= std::abs(l.y2 - l.y1);
        std::set<int32_t> major;
        for (const auto& [x, y] : px) {
            major.insert(wide ? x : y);
            EXPECT_TRUE(x >= std::min(l.x1, l.x2) && x <= std::max(l.x1, l.x2) && y >= std::min(l.y1, l.y2) &&
                        y <= std::max(l.y1, l.y2));
        }
        EXPECT_EQ(major.size(), px.size()) << "two pixels in one step";
    }
}

TEST_F(SurfaceShapes, PixelsAreSetWhateverThePenModeAndClipped) {
    fill_pattern(6);
    gfx::set_rop(gfx::ROP_MASK);
    gfx::set_colour(0);
    gfx::set_pixel(10, 20, 1 + 256 * 2 + 65536 * 3);
    EXPECT_EQ(pixel_at(10, 20), (RGB{1, 2, 3}));
    EXPECT_EQ(raw(10, 20), 0x010203u);
    EXPECT_EQ(gfx::get_pixel(10, 20), 1u + 256 * 2 + 65536 * 3);
    gfx::set_rop(gfx::ROP_COPY);

    const std::vector<uint32_t> before = snapshot();
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
             {-1, 0}, {640, 0}, {0, -1}, {0, 480}, {-1, -1}, {640, 480}, {INT32_MIN, INT32_MAX}}) {
        gfx::set_pixel(x, y, 0xFFFFFF);
        EXPECT_EQ(gfx::get_pixel(x, y), 0u);
    }
    EXPECT_EQ(differences(snapshot(), before, 640), "");
}

// The rows a frame may have changed: every write is counted, a capture is
// not, and taking them starts afresh; the window relies on this to skip a
// frame that equals the one it shows.
TEST_F(SurfaceImages, ChangedRowsCoverEveryWriteAndOnlyWrites) {
    SURFACE* s = gfx::current();
    int32_t top = 0, bottom = 0;
    gfx::take_changed_rows(s, top, bottom);
    EXPECT_EQ(top, 0);  // a new surface counts as all changed
    EXPECT_EQ(bottom, 479);
    gfx::take_changed_rows(s, top, bottom);
    EXPECT_GT(top, bottom);  // nothing since
    IMAGE img;
    gfx::capture(img, 10, 100, 25, 115);
    gfx::take_changed_rows(s, top, bottom);
    EXPECT_GT(top, bottom);
    const struct {
        const char* what;
        std::function<void()> write;
        int32_t top, bottom;
    } cases[] = {
        {"image", [&] { gfx::draw(img, 300, 200, gfx::IMG_OR); }, 200, 215},
        {"image over the top edge", [&] { gfx::draw(img, 5, -10, gfx::IMG_COPY); }, 0, 5},
        {"pixel", [] { gfx::set_pixel(3, 470, 0x123456); }, 470, 470},
        {"rectangle", [] { gfx::rectangle(-5, 400, 700, 900); }, 400, 479},
        {"line", [] { gfx::line(0, 7, 50, 9); }, 7, 9},
    };
    for (const auto& c : cases) {
        c.write();
        gfx::take_changed_rows(s, top, bottom);
        EXPECT_EQ(top, c.top) << c.what;
        EXPECT_EQ(bottom, c.bottom) << c.what;
    }
    gfx::draw(img, 700, 10, gfx::IMG_COPY);  // wholly outside: nothing written
    gfx::take_changed_rows(s, top, bottom);
    EXPECT_GT(top, bottom);
}

}  // namespace
