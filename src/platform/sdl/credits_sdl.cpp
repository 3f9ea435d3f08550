// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own boxes under SDL: small windows drawn by the program,
// because the system message box needs helpers that a desktop may lack (and
// then fails without a word) and cannot tell Escape apart from a button.
#include "platform/sdl/credits_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/boxes/credits_box.h"
#include "platform/formats/psf.h"
#include "platform/sdl/pages_ahead.h"
#include "platform/posix/signals.h"
#include "platform/scale.h"

namespace {

constexpr int32_t kNotShown = -4;

// The box on the screen: the box and the scale its window shows it at.
struct Shown {
    CreditsBox* box;
    int32_t scale;
};

SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* at, void* data) {
    const auto* shown = static_cast<const Shown*>(data);
    const int32_t x = platform::to_picture(at->x, shown->scale), y = platform::to_picture(at->y, shown->scale);
    return credits::drag_area(*shown->box, x, y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// The box drawn at its own size, then shown with every pixel a square of
// scale by scale.
bool present(SDL_Window* win, const CreditsBox& box, int32_t scale, const PsfFont& font, std::vector<uint32_t>& px,
             std::vector<uint32_t>& big) {
    credits::draw(box, font, px);
    SDL_Surface* dst = SDL_GetWindowSurface(win);
    if (!dst) return false;
    const int32_t w = box.w * scale, h = box.h * scale;
    if (scale > 1) {
        big.resize(static_cast<size_t>(w) * h);
        for (int32_t y = 0; y < box.h; ++y) {
            uint32_t* row = big.data() + static_cast<size_t>(y) * scale * w;
            const uint32_t* src = px.data() + static_cast<size_t>(y) * box.w;
            for (int32_t x = 0; x < box.w; ++x) std::fill_n(row + static_cast<size_t>(x) * scale, scale, src[x]);
            for (int32_t k = 1; k < scale; ++k) std::copy(row, row + w, row + static_cast<size_t>(k) * w);
        }
    }
    const std::vector<uint32_t>& shown = scale > 1 ? big : px;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(shown.data()), w, h, 32, w * 4,
                                                          SDL_PIXELFORMAT_RGB888);
    if (!src) return false;
    const bool ok = SDL_BlitSurface(src, nullptr, dst, nullptr) == 0;
    SDL_FreeSurface(src);
    return ok && SDL_UpdateWindowSurface(win) == 0;
}

// The largest scale up to `wanted` at which the screen holds the box whole.
int32_t fitting_scale(const CreditsBox& box, int32_t wanted) {
    SDL_DisplayMode mode;
    int32_t k = std::max(wanted, 1);
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return k;
    while (k > 1 && (box.w * k > mode.w || box.h * k > mode.h)) --k;
    return k;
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

// Hidden boxes whose windows still hold their pictures.
std::vector<SDL_Window*> g_keeping_pictures;

// Shows the box and handles its events until it is answered. The window
// is hidden afterwards but never destroyed: while SDL waits for events it
// wakes itself by a message to the newest window, sent on a connection of
// its own, and such a message still on its way when the window is destroyed
// is a fatal X error. A hidden window still takes the message.
int32_t run_box(CreditsBox& box, int32_t wanted_scale, std::function<void()> waiting = nullptr) {
    const PsfFont& font = psf::builtin_font();
    const int32_t k = fitting_scale(box, wanted_scale);
    Shown shown{&box, k};
    SDL_Window* win = SDL_CreateWindow(box.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, box.w * k,
                                       box.h * k, SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
    if (!win) {
        std::fprintf(stderr, "dravelin: the box cannot be shown: %s\n", SDL_GetError());
        return kNotShown;
    }
    std::vector<uint32_t> icon = box.icon_kind == BoxIcon::Stop ? credits::stop_icon(32) : credits::icon(font, 32);
    if (SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(win, s);
        SDL_FreeSurface(s);
    }
    SDL_SetWindowHitTest(win, hit_test, &shown);  // the caption drags the box
    sdl::PagesAhead pages;
    if (SDL_Surface* picture = SDL_GetWindowSurface(win))
        pages.start(picture->pixels, static_cast<size_t>(picture->h) * static_cast<size_t>(picture->pitch));
    SDL_ShowWindow(win);
    SDL_RaiseWindow(win);
    SDL_SetWindowInputFocus(win);
    const Uint32 id = SDL_GetWindowID(win);

    std::vector<uint32_t> px, big;
    int32_t answer = kCreditsGoOn;
    if (!present(win, box, k, font, px, big)) {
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
                    answer = credits::mouse_down(box, platform::to_picture(e.button.x, k),
                                                 platform::to_picture(e.button.y, k));
                    redraw = true;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
                    answer = credits::mouse_up(box, platform::to_picture(e.button.x, k),
                                               platform::to_picture(e.button.y, k));
                    redraw = true;
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.windowID == id &&
                    credits::mouse_move(box, platform::to_picture(e.motion.x, k), platform::to_picture(e.motion.y, k)))
                    redraw = true;
                break;
            default: break;
        }
    };
    const Uint32 shown_at = SDL_GetTicks();
    constexpr Uint32 kWaiting = 100;  // ms shown before the box counts as waiting for a user
    while (answer == kCreditsGoOn) {
        if (signals::pending()) {
            answer = kBoxSignal;
            break;
        }
        const Uint32 shown_for = SDL_GetTicks() - shown_at;
        if (waiting && shown_for >= kWaiting) std::exchange(waiting, nullptr)();
        SDL_Event e;
        // a caught signal interrupts the wait, and the time-out catches one
        // that came just before it
        const int timeout = waiting ? static_cast<int>(kWaiting - shown_for) : 100;
        if (!SDL_WaitEventTimeout(&e, timeout)) continue;
        bool redraw = false;
        handle(e, redraw);
        // what came with it is handled before the box is drawn once for all
        while (answer == kCreditsGoOn && SDL_PollEvent(&e)) handle(e, redraw);
        if (redraw && answer == kCreditsGoOn) present(win, box, k, font, px, big);
    }
    SDL_SetWindowHitTest(win, nullptr, nullptr);
    SDL_HideWindow(win);
    g_keeping_pictures.push_back(win);
    flush_box_events();
    return answer;
}

}  // namespace

int32_t platform::sdl_credits_box(const std::string& text, const std::string& buttons, int32_t scale,
                                  std::function<void()> waiting) {
    const PsfFont& font = psf::builtin_font();
    CreditsBox box = credits::layout(text, buttons, font.width, font.height);
    const int32_t a = run_box(box, scale, std::move(waiting));
    return a == kNotShown ? 0 : a;
}

int32_t platform::sdl_message_box(const std::string& text, const std::string& caption, int32_t scale) {
    const PsfFont& font = psf::builtin_font();
    CreditsBox box = credits::message_layout(text, caption, font.width, font.height);
    const int32_t a = run_box(box, scale);
    return a == kBoxSignal ? a : a == kNotShown ? 0 : 1;
}

void platform::sdl_give_back_box_pictures() {
    // At 1 by 1 pixel a hidden window's surface is made anew, and the box's
    // is given back (300 kB for the credits box).
    for (SDL_Window* win : g_keeping_pictures) {
        SDL_SetWindowSize(win, 1, 1);
        SDL_GetWindowSurface(win);
    }
    g_keeping_pictures.clear();
}
