// SPDX-License-Identifier: GPL-2.0-or-later
// The surface operations the frame tick runs most: cell and sprite captures,
// the image draws of the glyph and sprite passes, and the upload of a whole
// frame to the window's texture.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/surface.h"

namespace {

// A 640 by 480 surface with a picture on it, selected for the benchmark.
struct Frame {
    int32_t handle;
    Frame() : handle(gfx::create_surface(640, 480)) {
        gfx::select_surface(handle);
        SURFACE* s = gfx::current();
        for (size_t i = 0; i < s->px.size(); ++i) s->px[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
    ~Frame() { gfx::release_surface(handle); }
};

// Positions walk over the surface (cell-aligned and not) so that the work is
// not one cached spot.
inline void next_spot(int32_t& x, int32_t& y, int32_t size) {
    x += 37;
    if (x > 640 - size) {
        x -= 640 - size;
        y += 23;
        if (y > 480 - size) y -= 480 - size;
    }
}

void BM_Capture16(benchmark::State& state) {
    Frame f;
    IMAGE img;
    int32_t x = 0, y = 0;
    for (auto _ : state) {
        gfx::capture(img, x, y, x + 15, y + 15);
        benchmark::DoNotOptimize(img.px.data());
        next_spot(x, y, 16);
    }
}
BENCHMARK(BM_Capture16);

void BM_Draw16(benchmark::State& state) {
    Frame f;
    IMAGE img;
    gfx::capture(img, 100, 100, 115, 115);
    const auto op = static_cast<gfx::ImageOp>(state.range(0));
    int32_t x = 0, y = 0;
    for (auto _ : state) {
        gfx::draw(img, x, y, op);
        benchmark::ClobberMemory();
        next_spot(x, y, 16);
    }
}
BENCHMARK(BM_Draw16)->ArgName("op")->Arg(gfx::IMG_COPY)->Arg(gfx::IMG_NOTCOPY)->Arg(gfx::IMG_AND)->Arg(gfx::IMG_OR);

// One saved sparkle region: captured before the sprite pass, drawn back after.
void BM_CaptureDraw8(benchmark::State& state) {
    Frame f;
    IMAGE img;
    int32_t x = 0, y = 0;
    for (auto _ : state) {
        gfx::capture(img, x, y, x + 7, y + 7);
        gfx::draw(img, x, y, gfx::IMG_COPY);
        benchmark::ClobberMemory();
        next_spot(x, y, 8);
    }
}
BENCHMARK(BM_CaptureDraw8);

// The frame shown: the surface goes into a streaming texture and is copied
// into the client area inside a one-pixel border, as the window does it.
void BM_FrameUpload(benchmark::State& state) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* tex =
        ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480) : nullptr;
    if (!tex) {
        state.SkipWithError(SDL_GetError());
    } else {
        Frame f;
        const SDL_Rect src{0, 0, 638, 478}, dst{1, 1, 638, 478};
        for (auto _ : state) {
            SDL_UpdateTexture(tex, nullptr, gfx::current()->px.data(), 640 * 4);
            SDL_SetRenderDrawColor(ren, 192, 192, 192, 255);
            SDL_RenderClear(ren);
            SDL_RenderCopy(ren, tex, &src, &dst);
            SDL_RenderPresent(ren);
        }
    }
    if (tex) SDL_DestroyTexture(tex);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_FrameUpload)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
