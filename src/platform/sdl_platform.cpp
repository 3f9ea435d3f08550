// The SDL2 platform: the program's window, timer, input, pointer, boxes and
// shell services.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/credits_sdl.h"
#include "platform/keyqueue.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/psf.h"
#include "platform/terminal.h"

namespace {

constexpr Uint32 kTimerEventCode = 1;

// The window's icon: 32 by 32, 16 colours (a note on a purple disc).
SDL_Surface* make_icon() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    const int pitch = s->pitch / 4;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = 2 * x - 31, dy = 2 * y - 31;
            Uint32 c = 0x00000000;
            if (dx * dx + dy * dy <= 31 * 31) c = 0xFF800080;  // purple disc
            if (dx * dx + dy * dy <= 27 * 27) c = 0xFF000080;  // navy inside
            px[y * pitch + x] = c;
        }
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < 32 && y < 32) px[y * pitch + x] = 0xFFFFFF00;  // yellow
    };
    for (int y = 7; y <= 21; ++y) put(19, y), put(20, y);  // stem
    for (int y = 7; y <= 11; ++y)
        for (int x = 21; x <= 23 - (y - 7) / 2; ++x) put(x, y);  // flag
    for (int y = 19; y <= 24; ++y)
        for (int x = 13; x <= 20; ++x) {
            const int dx = 2 * x - 33, dy = 2 * y - 43;
            if (dx * dx + 2 * dy * dy <= 64) put(x, y);  // head
        }
    return s;
}

class SdlPlatform : public Platform {
public:
    std::string module_file_name() override {
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("dravelin");
    }

    void screen_size(int32_t& w, int32_t& h) override {
        init_video();
        SDL_DisplayMode mode;
        if (video_ok_ && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            w = mode.w;
            h = mode.h;
        } else {
            w = 640;
            h = 480;
        }
    }

    bool open_window(int32_t x, int32_t y, int32_t w, int32_t h) override {
        init_video();
        if (!video_ok_) return false;
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        window_ = SDL_CreateWindow("Dravelin Jukebox", x, y, w, h,
                                   SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
        if (!window_) return false;
        outer_w_ = w;
        outer_h_ = h;
        if (SDL_Surface* icon = make_icon()) {
            SDL_SetWindowIcon(window_, icon);
            SDL_FreeSurface(icon);
        }
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return false;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        SDL_StartTextInput();
        return texture_ != nullptr;
    }

    void close_window() override {
        if (timer_) SDL_RemoveTimer(timer_);
        timer_ = 0;
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
    }

    void minimise() override {
        if (window_) SDL_MinimizeWindow(window_);
    }

    bool minimised() override {
        return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
    }

    void start_timer(int32_t ms) override {
        if (!video_ok_) return;
        if (timer_event_ == 0) timer_event_ = SDL_RegisterEvents(1);
        if (timer_event_ == static_cast<Uint32>(-1)) return;
        timer_ = SDL_AddTimer(
            static_cast<Uint32>(ms),
            [](Uint32 interval, void* param) -> Uint32 {
                SDL_Event e{};
                e.type = *static_cast<Uint32*>(param);
                e.user.code = kTimerEventCode;
                SDL_PushEvent(&e);
                return interval;
            },
            &timer_event_);
    }

    void wait_event() override {
        SDL_Event e;
        if (!video_ok_) {
            SDL_Delay(50);
            return;
        }
        // the timer guarantees an event at least every 50 ms; the time-out
        // only guards against a timer that could not be started
        if (SDL_WaitEventTimeout(&e, 100)) handle(e);
    }

    bool poll_event() override {
        SDL_Event e;
        if (!video_ok_) return false;
        if (!SDL_PollEvent(&e)) return false;
        handle(e);
        return true;
    }

    bool poll_event_for(int32_t ms) override {
        SDL_Event e;
        if (!video_ok_) {
            SDL_Delay(static_cast<Uint32>(ms > 0 ? ms : 1));
            return false;
        }
        if (!SDL_WaitEventTimeout(&e, ms > 1 ? ms : 1)) return false;
        handle(e);
        return true;
    }

    int32_t clock_ms() override { return static_cast<int32_t>(SDL_GetTicks()); }

    bool escape_down() override { return escape_down_; }

    void mouse(int32_t& x, int32_t& y, int32_t& buttons) override {
        int px = 0, py = 0;  // relative to the window's outer corner
        Uint32 b = 0;
        if (window_ && SDL_GetMouseFocus() == window_) {
            // over the window its own events say where the pointer is and
            // which buttons are down (the global position may lag behind
            // them on some X servers)
            b = SDL_GetMouseState(&px, &py);
        } else if (video_ok_) {
            int wx = 0, wy = 0;
            if (window_) SDL_GetWindowPosition(window_, &wx, &wy);
            b = SDL_GetGlobalMouseState(&px, &py);
            px -= wx;
            py -= wy;
        }
        x = px - 1;  // the client area starts inside the one-pixel border
        y = py - 1;
        buttons = ((b & SDL_BUTTON_LMASK) ? 1 : 0) | ((b & SDL_BUTTON_RMASK) ? 2 : 0) |
                  ((b & SDL_BUTTON_MMASK) ? 4 : 0);
        // a click that began and ended between two reads still counts
        buttons |= pressed_since_read_;
        pressed_since_read_ = 0;
    }

    void set_mouse(int32_t x, int32_t y) override {
        if (window_) SDL_WarpMouseInWindow(window_, x + 1, y + 1);
    }

    void set_cursor(Cursor c) override {
        if (!video_ok_) return;
        SDL_Cursor* next = nullptr;
        switch (c) {
            case Cursor::Invisible: {
                // 32 by 32, hot spot (0, 0), all transparent
                static const Uint8 data[128] = {0}, mask[128] = {0};
                next = SDL_CreateCursor(data, mask, 32, 32, 0, 0);
                break;
            }
            case Cursor::Arrow: next = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); break;
            case Cursor::Hourglass: next = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT); break;
        }
        if (!next) return;
        SDL_SetCursor(next);
        if (cursor_) SDL_FreeCursor(cursor_);
        cursor_ = next;
    }

    void present(const uint32_t* px, int32_t w, int32_t h, int32_t top, int32_t bottom) override {
        if (!renderer_ || !texture_) return;
        // A frame identical to the one the window shows changes nothing on
        // the screen: the window keeps it, and an idle jukebox costs nothing.
        // Only the rows written since the last frame can differ.
        const size_t n = static_cast<size_t>(w) * h;
        if (shown_.size() == n && !expose_) {
            const size_t from = top <= bottom ? static_cast<size_t>(top) * w : 0;
            const size_t to = top <= bottom ? static_cast<size_t>(bottom + 1) * w : 0;
            if (std::equal(px + from, px + to, shown_.begin() + static_cast<long>(from))) return;
            std::copy(px + from, px + to, shown_.begin() + static_cast<long>(from));
        } else {
            shown_.assign(px, px + n);
        }
        expose_ = false;
        SDL_UpdateTexture(texture_, nullptr, px, w * 4);
        // a one-pixel border; the client area shows the surface from (0, 0)
        SDL_SetRenderDrawColor(renderer_, 192, 192, 192, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect src{0, 0, outer_w_ - 2, outer_h_ - 2};
        const SDL_Rect dst{1, 1, outer_w_ - 2, outer_h_ - 2};
        SDL_RenderCopy(renderer_, texture_, &src, &dst);
        SDL_RenderPresent(renderer_);
    }

    void message_box(const std::string& text, const std::string& caption) override {
        std::string t = text;
        for (char& c : t)
            if (c == '\r') c = '\n';
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), t.c_str());
        if (MAKETYPE != 0 && !window_) return;  // the terminal is the text window
        init_video();
        if (video_ok_) {
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), t.c_str(), window_);
            flush_input();
        }
    }

    int32_t credits_box(const std::string& text, const std::string& buttons) override {
        if (MAKETYPE != 0) return TERMINAL_CREDITS(text, buttons);
        init_video();
        if (!video_ok_) return 0;
        const int32_t a = SDL_CREDITS_BOX(text, buttons);
        flush_input();
        return a;
    }

    void text_line(const std::string& line) override { TERMINAL_LINE(line); }
    void text_wait_key() override { TERMINAL_WAIT_KEY(); }

    void shell_open(const std::string& address) override {
        if (!SPAWN_DETACHED({"xdg-open", address}))
            std::fprintf(stderr, "dravelin: could not start xdg-open for %s\n", address.c_str());
    }

    int32_t run_command(const std::string& command) override {
        return RUN_SHELL(command, [this] {
            while (poll_event()) {
            }
        });
    }

    [[noreturn]] void end_program(int32_t code) override {
        close_window();
        if (cursor_) SDL_FreeCursor(cursor_);
        cursor_ = nullptr;
        SDL_Quit();
        std::fflush(stdout);
        std::exit(code);
    }

private:
    void init_video() {
        if (video_tried_) return;
        video_tried_ = true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        video_ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0;
        if (!video_ok_) std::fprintf(stderr, "dravelin: no display: %s\n", SDL_GetError());
    }

    void flush_input() {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
        SDL_FlushEvents(SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_KEYDOWN: key_down(e.key); break;
            case SDL_KEYUP:
                if (e.key.keysym.sym == SDLK_ESCAPE) escape_down_ = false;
                break;
            case SDL_TEXTINPUT: text_input(e.text.text); break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) pressed_since_read_ |= 1;
                if (e.button.button == SDL_BUTTON_RIGHT) pressed_since_read_ |= 2;
                if (e.button.button == SDL_BUTTON_MIDDLE) pressed_since_read_ |= 4;
                break;
            case SDL_WINDOWEVENT:
                // the window's contents may have been lost: show the next frame whole
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
                    e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    expose_ = true;
                break;
            default: break;  // close requests, the timer and the rest need nothing
        }
    }

    void text_input(const char* utf8) {
        // each code point as its Windows ANSI byte; others are dropped
        const auto* s = reinterpret_cast<const unsigned char*>(utf8);
        while (*s) {
            uint32_t cp = 0;
            int more = 0;
            if (*s < 0x80) {
                cp = *s;
            } else if ((*s & 0xE0) == 0xC0) {
                cp = *s & 0x1F;
                more = 1;
            } else if ((*s & 0xF0) == 0xE0) {
                cp = *s & 0x0F;
                more = 2;
            } else {
                cp = *s & 0x07;
                more = 3;
            }
            ++s;
            for (int k = 0; k < more && *s; ++k, ++s) cp = (cp << 6) | (*s & 0x3F);
            const uint8_t c = UNICODE_TO_ANSI(cp);
            if (c >= 32) KEYQ_CHAR(c);
        }
    }

    void key_down(const SDL_KeyboardEvent& k) {
        const SDL_Keycode sym = k.keysym.sym;
        const Uint16 mod = k.keysym.mod;
        const bool ctrl = (mod & KMOD_CTRL) != 0;
        const bool numlock = (mod & KMOD_NUM) != 0;
        auto ext = [](uint8_t v) { KEYQ_EXT(v, SCANCODE_OF(v)); };
        if (sym == SDLK_ESCAPE) escape_down_ = true;
        switch (sym) {
            case SDLK_BACKSPACE: KEYQ_CHAR(8); return;
            case SDLK_TAB: KEYQ_CHAR(9); return;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: KEYQ_CHAR(13); return;
            case SDLK_ESCAPE: KEYQ_CHAR(27); return;
            case SDLK_PAGEUP: ext(vk::PRIOR); return;
            case SDLK_PAGEDOWN: ext(vk::NEXT); return;
            case SDLK_END: ext(vk::END); return;
            case SDLK_HOME: ext(vk::HOME); return;
            case SDLK_LEFT: ext(vk::LEFT); return;
            case SDLK_UP: ext(vk::UP); return;
            case SDLK_RIGHT: ext(vk::RIGHT); return;
            case SDLK_DOWN: ext(vk::DOWN); return;
            case SDLK_INSERT: ext(vk::INSERT); return;
            case SDLK_DELETE: ext(vk::DELETE_); return;
            case SDLK_PAUSE:
            case SDLK_CANCEL:
                if (ctrl) ext(vk::CANCEL);
                return;
            default: break;
        }
        // the keypad's navigation keys with Num Lock off
        if (!numlock) {
            switch (sym) {
                case SDLK_KP_9: ext(vk::PRIOR); return;
                case SDLK_KP_3: ext(vk::NEXT); return;
                case SDLK_KP_1: ext(vk::END); return;
                case SDLK_KP_7: ext(vk::HOME); return;
                case SDLK_KP_4: ext(vk::LEFT); return;
                case SDLK_KP_8: ext(vk::UP); return;
                case SDLK_KP_6: ext(vk::RIGHT); return;
                case SDLK_KP_2: ext(vk::DOWN); return;
                case SDLK_KP_0: ext(vk::INSERT); return;
                case SDLK_KP_PERIOD: ext(vk::DELETE_); return;
                default: break;
            }
        }
        if (sym >= SDLK_F1 && sym <= SDLK_F12) {
            ext(static_cast<uint8_t>(vk::F1 + (sym - SDLK_F1)));
            return;
        }
        if (sym >= SDLK_F13 && sym <= SDLK_F16) {
            ext(static_cast<uint8_t>(vk::F1 + 12 + (sym - SDLK_F13)));
            return;
        }
        // Ctrl with a letter or one of @ [ \ ] ^ _ gives a control character;
        // no text event comes for these
        if (ctrl && !(mod & KMOD_ALT)) {
            if (sym >= SDLK_a && sym <= SDLK_z) {
                KEYQ_CHAR(static_cast<uint8_t>(sym - SDLK_a + 1));
            } else if (sym == SDLK_LEFTBRACKET) {
                KEYQ_CHAR(27);
            } else if (sym == SDLK_BACKSLASH) {
                KEYQ_CHAR(28);
            } else if (sym == SDLK_RIGHTBRACKET) {
                KEYQ_CHAR(29);
            }
        }
    }

    bool video_tried_ = false, video_ok_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* cursor_ = nullptr;
    SDL_TimerID timer_ = 0;
    Uint32 timer_event_ = 0;
    int32_t outer_w_ = 640, outer_h_ = 480;
    bool escape_down_ = false;
    int32_t pressed_since_read_ = 0;
    std::vector<uint32_t> shown_;  // the frame the window shows
    bool expose_ = true;
};

}  // namespace

Platform* make_sdl_platform() {
    static SdlPlatform platform;
    return &platform;
}
