// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop benchmarks' yardstick (bench/desktop.py): a bare SDL program
// that opens the jukebox's two windows the way the jukebox does and nothing
// else. First a borderless box of W by H pixels (the credits box's size),
// filled with grey; Return closes it. Then the 640 by 480 window, filled
// with one colour. After that it waits for events, and does nothing else,
// until Ctrl+Q, a close request or a signal ends it (SDL's own handler
// makes a signal a close request).
//
//   bare_sdl W H
//
// Both windows show plain memory as the jukebox's do (no OpenGL context),
// so the start-up it measures is SDL's own and the X server's.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool fill(SDL_Window* w, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (!s) return false;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    return SDL_UpdateWindowSurface(w) == 0;
}

bool is(const SDL_Event& e, SDL_Keycode key, bool ctrl) {
    return e.type == SDL_KEYDOWN && e.key.keysym.sym == key && (!ctrl || (e.key.keysym.mod & KMOD_CTRL) != 0);
}

}  // namespace

int main(int argc, char** argv) {
    const int box_w = argc > 2 ? std::atoi(argv[1]) : 400, box_h = argc > 2 ? std::atoi(argv[2]) : 200;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* box = SDL_CreateWindow("Dravelin Jukebox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, box_w, box_h,
                                       SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!box || !fill(box, 0xC0, 0xC0, 0xC0)) return 1;
    SDL_Event e;
    bool quit = false;
    while (!quit && SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) quit = true;
        if (is(e, SDLK_RETURN, false)) break;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) fill(box, 0xC0, 0xC0, 0xC0);
    }
    SDL_HideWindow(box);
    SDL_Window* window = nullptr;
    if (!quit) {
        window = SDL_CreateWindow("Dravelin Jukebox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                  SDL_WINDOW_BORDERLESS);
        if (!window || !fill(window, 0x20, 0x10, 0x60)) return 1;
    }
    while (!quit && SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT || is(e, SDLK_q, true)) quit = true;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) fill(window, 0x20, 0x10, 0x60);
    }
    SDL_Quit();
    return 0;
}
