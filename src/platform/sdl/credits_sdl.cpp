// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own boxes under SDL: small windows drawn by the program,
// because the system message box needs helpers that a desktop may lack (and
// then fails without a word) and cannot tell Escape apart from a button.
#include "platform/sdl/credits_sdl.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/boxes/credits_box.h"
#include "platform/formats/psf.h"
#include "platform/posix/signals.h"

namespace {

constexpr int32_t kNotShown = -4;

SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* at, void* data) {
    const auto* box = static_cast<const CreditsBox*>(data);
    return credits::drag_area(*box, at->x, at->y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

bool present(SDL_Window* win, const CreditsBox& box, const PsfFont& font, std::vector<uint32_t>& px) {
    credits::draw(box, font, px);
    SDL_Surface* dst = SDL_GetWindowSurface(win);
    if (!dst) return false;
    SDL_Surface* src =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), box.w, box.h, 32, box.w * 4, SDL_PIXELFORMAT_RGB888);
    if (!src) return false;
    const bool ok = SDL_BlitSurface(src, nullptr, dst, nullptr) == 0;
    SDL_FreeSurface(src);
    return ok && SDL_UpdateWindowSurface(win) == 0;
}

CreditsKey key_of(const SDL_Keysym& k) {
    switch (k.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return CreditsKey::Enter;
        case SDLK_ESCAPE: return CreditsKey::Escape;
        case SDLK_TAB: return (k.mod & KMOD_SHIFT) ? CreditsKey::BackTab : CreditsKey::Tab;
        case SDLK_LEFT: return CreditsKey::Left;
        case SDLK_RIGHT: return CreditsKey::Right;
        case SDLK_UP: return CreditsKey::Up;
        case SDLK_DOWN: return CreditsKey::Down;
        case SDLK_SPACE: return CreditsKey::Space;
        case SDLK_F4: return (k.mod & KMOD_ALT) ? CreditsKey::Close : CreditsKey::Other;
        default: return CreditsKey::Other;
    }
}

// Drops what the box's window left in the queue, so that none of it reaches
// the program after the box.
void flush_box_events() {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
    SDL_FlushEvents(SDL_WINDOWEVENT, SDL_SYSWMEVENT);
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

// Shows the box and handles its events until it is answered. The window
// is hidden afterwards but never destroyed: while SDL waits for events it
// wakes itself by a message to the newest window, sent on a connection of
// its own, and such a message still on its way when the window is destroyed
// is a fatal X error. A hidden window still takes the message.
int32_t run_box(CreditsBox& box) {
    const PsfFont& font = psf::builtin_font();
    SDL_Window* win = SDL_CreateWindow(box.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, box.w, box.h,
                                       SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
    if (!win) {
        std::fprintf(stderr, "dravelin: the box cannot be shown: %s\n", SDL_GetError());
        return kNotShown;
    }
    std::vector<uint32_t> icon =
        box.icon_kind == BoxIcon::Stop ? credits::stop_icon(32) : credits::icon(font, 32);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(win, s);
        SDL_FreeSurface(s);
    }
    SDL_SetWindowHitTest(win, hit_test, &box);  // the caption drags the box
    SDL_ShowWindow(win);
    SDL_RaiseWindow(win);
    SDL_SetWindowInputFocus(win);
    const Uint32 id = SDL_GetWindowID(win);

    std::vector<uint32_t> px;
    int32_t answer = kCreditsGoOn;
    if (!present(win, box, font, px)) {
        std::fprintf(stderr, "dravelin: the box cannot be drawn: %s\n", SDL_GetError());
        answer = kNotShown;
    }
    // One event: the answer it gives, and whether the box must be drawn anew.
    auto handle = [&](const SDL_Event& e, bool& redraw) {
        switch (e.type) {
            case SDL_QUIT: answer = 0; break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != id) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: answer = 0; break;
                    case SDL_WINDOWEVENT_EXPOSED: redraw = true; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        box.active = true;
                        redraw = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        box.active = false;
                        box.space = kCreditsNothing;
                        redraw = true;
                        break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
                answer = credits::key_down(box, key_of(e.key.keysym));
                redraw = true;
                break;
            case SDL_KEYUP:
                answer = credits::key_up(box, key_of(e.key.keysym));
                redraw = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
                    answer = credits::mouse_down(box, e.button.x, e.button.y);
                    redraw = true;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
                    answer = credits::mouse_up(box, e.button.x, e.button.y);
                    redraw = true;
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.windowID == id && credits::mouse_move(box, e.motion.x, e.motion.y)) redraw = true;
                break;
            default: break;
        }
    };
    while (answer == kCreditsGoOn) {
        if (signals::pending()) {
            answer = kBoxSignal;
            break;
        }
        SDL_Event e;
        // a caught signal interrupts the wait, and the time-out catches one
        // that came just before it
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        bool redraw = false;
        handle(e, redraw);
        // what came with it is handled before the box is drawn once for all
        while (answer == kCreditsGoOn && SDL_PollEvent(&e)) handle(e, redraw);
        if (redraw && answer == kCreditsGoOn) present(win, box, font, px);
    }
    SDL_SetWindowHitTest(win, nullptr, nullptr);
    SDL_HideWindow(win);
    // The hidden window keeps no picture: at 1 by 1 pixel its surface is
    // made anew, and the box's is given back (300 kB for the credits box).
    SDL_SetWindowSize(win, 1, 1);
    SDL_GetWindowSurface(win);
    flush_box_events();
    return answer;
}

}  // namespace

int32_t platform::sdl_credits_box(const std::string& text, const std::string& buttons) {
    const PsfFont& font = psf::builtin_font();
    CreditsBox box = credits::layout(text, buttons, font.width, font.height);
    const int32_t a = run_box(box);
    return a == kNotShown ? 0 : a;
}

int32_t platform::sdl_message_box(const std::string& text, const std::string& caption) {
    const PsfFont& font = psf::builtin_font();
    CreditsBox box = credits::message_layout(text, caption, font.width, font.height);
    const int32_t a = run_box(box);
    return a == kBoxSignal ? a : a == kNotShown ? 0 : 1;
}
