// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 platform: the program's window, timer, input, pointer, boxes and
// shell services.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/credits_sdl.h"
#include "platform/sdl/pages_ahead.h"
#include "platform/sdl/x11_picture.h"
#include "platform/sdl/x_library.h"
#include "platform/keyqueue.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/formats/psf.h"
#include "platform/scale.h"
#include "platform/posix/signals.h"
#include "platform/boxes/terminal.h"

namespace {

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

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The drivers that show nothing, used only when SDL_VIDEODRIVER asks for them.
bool invisible_driver(const char* name) {
    return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// Where the pointer is said to be when it has left the window and the
// pointer's position outside is not known: beyond the top left corner, so
// that no item is under it and the drawn pointer covers nothing.
constexpr int32_t kOutside = -16;

// The X library's handlers (x_library.h).
using XHandler = int (*)(void*);
using XErrorHandler = int (*)(void*, void*);
using sdl::x_function;

std::thread::id g_main_thread;

// The X resources of the display (the text of its RESOURCE_MANAGER), read
// through a connection of their own; "" where there are none.
std::string x_resources() {
    const auto open = x_function<void* (*)(const char*)>("XOpenDisplay");
    const auto text = x_function<char* (*)(void*)>("XResourceManagerString");
    const auto close = x_function<int (*)(void*)>("XCloseDisplay");
    if (!open || !text || !close) return "";
    void* const display = open(nullptr);
    if (!display) return "";
    const char* const t = text(display);
    std::string resources = t ? t : "";
    close(display);
    return resources;
}

// The program's picture, the main window's size (open_window is asked for
// it), by which the boxes shown before the window take its scale.
constexpr int32_t kPictureW = 640, kPictureH = 480;

// The connection to the X server is gone (the server ended, or the network
// failed): the X library calls this and ends the program when it returns.
int lost_display(void*) {
    std::fputs("dravelin: the connection to the display was lost\n", stderr);
    if (std::this_thread::get_id() != g_main_thread) {
        // SDL's timer thread: the main thread meets the loss at its next
        // request and ends the program; only if it cannot, this one does
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    platform::forced_end(0);
}

// The start of the X library's XErrorEvent.
struct XErrorView {
    int type;
    void* display;
    unsigned long resourceid, serial;
    unsigned char error_code, request_code, minor_code;
};
constexpr unsigned char kBadWindow = 3, kSendEvent = 25;
XErrorHandler g_default_x_error = nullptr;

// SDL wakes a thread that waits for events by a message to the newest
// window, on a connection of its own; one that reaches the server after the
// window is gone fails with BadWindow, and means nothing. Every other error
// goes to the X library's own handler, which reports it and ends the program.
int tolerant_x_error(void* display, void* event) {
    const auto* e = static_cast<const XErrorView*>(event);
    if (e->error_code == kBadWindow && e->request_code == kSendEvent) return 0;
    return g_default_x_error ? g_default_x_error(display, event) : 0;
}

class SdlPlatform : public Platform {
public:
    SdlPlatform(bool text_window, platform::SongDevice& songs, sdl::MediaControls* media)
        : text_window_(text_window), songs_(songs), media_controls_(media) {
        signals::ignore_broken_pipe();
    }

    std::string module_file_name() override {
        const std::string& file = platform::program_file();
        return file.empty() ? std::string("dravelin") : file;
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
        // On a large screen, or where the desktop asks for it, the picture
        // is shown k times as large (scale.h). The program sees 640 by 480
        // pixels all the same.
        scale_ = picture_scale(w, h);
        // the same centre as the picture at its own size
        const int32_t wx = x + w / 2 - w * scale_ / 2, wy = y + h / 2 - h * scale_ / 2;
        window_ = SDL_CreateWindow("Dravelin Jukebox", wx, wy, w * scale_, h * scale_,
                                   SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
        if (!window_) return false;
        outer_w_ = w;
        outer_h_ = h;
        if (SDL_Surface* icon = make_icon()) {
            SDL_SetWindowIcon(window_, icon);
            SDL_FreeSurface(icon);
        }
        // On X11 at the picture's own size the window shows the program's
        // surface straight; elsewhere SDL's window surface holds its picture.
        if (scale_ != 1 || !x_picture_.open(window_)) {
            SDL_Surface* const picture = SDL_GetWindowSurface(window_);
            if (!picture) return false;
            pages_ahead_.start(picture->pixels, static_cast<size_t>(picture->h) * static_cast<size_t>(picture->pitch));
        }
        SDL_StartTextInput();
        signals::catch_all();
        return true;
    }

    // The desktop's media controls open with the window's first frame (not
    // before it: on a desktop, joining the session bus takes some round
    // trips) and are told at once what the program has told so far.
    void open_media_controls() {
        if (!media_controls_ || media_open_) return;
        media_controls_->open([] {
            SDL_Event e{};
            e.type = SDL_USEREVENT;  // it only wakes the window's wait
            SDL_PushEvent(&e);
        });
        media_open_ = true;
        if (told_song_ >= 0) media_controls_->tell(playing_, told_song_, told_title_utf8_);
    }

    void close_window() override {
        pages_ahead_.wait();
        if (media_open_) media_controls_->close();
        media_open_ = false;
        period_ = 0;
        x_picture_.close();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
    }

    void minimise() override {
        if (window_) SDL_MinimizeWindow(window_);
    }

    bool minimised() override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }

    // The timer has no thread of its own: its ticks are the deadlines of the
    // waits below, and a wait that reaches one returns as for a timer
    // message. A tick that came and went while nobody waited counts once, as
    // a timer's messages do. The next tick is due a period after the one
    // taken, or after a timed wait that ended later (the frame's own pace):
    // each frame's pace then ends at its tick instead of a moment after it,
    // and an idle frame wakes the program once, not twice. Nothing wakes the
    // program between ticks, and no other thread writes to the display
    // connection.
    void start_timer(int32_t ms) override {
        if (!video_ok_ || ms <= 0) return;
        period_ = ms;
        next_tick_ = SDL_GetTicks64() + static_cast<Uint64>(ms);
    }

    void wait_event() override {
        if (!video_ok_) {
            SDL_Delay(50);
            return;
        }
        if (tick_due()) return;
        // the time-out only guards a run without the timer
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, until_tick(100)))
            handle(e);
        else
            tick_due();
    }

    bool poll_event() override {
        if (!video_ok_) return false;
        if (tick_due()) return true;
        SDL_Event e;
        if (!SDL_PollEvent(&e)) return false;
        handle(e);
        return true;
    }

    bool poll_event_for(int32_t ms) override {
        if (!video_ok_) {
            SDL_Delay(static_cast<Uint32>(ms > 0 ? ms : 1));
            return false;
        }
        if (tick_due()) return true;
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, until_tick(ms > 1 ? ms : 1))) {
            handle(e);
            return true;
        }
        if (tick_due()) return true;
        // The program's own pace ended after its tick: the next tick comes a
        // period after this, where that pace will end again.
        if (period_ > 0) next_tick_ = std::max(next_tick_, SDL_GetTicks64() + static_cast<Uint64>(period_));
        return false;
    }

    // Over the window every move of the pointer, every press and its leaving
    // come as events, so the program may sleep there until one comes.
    bool sleep_until_event(int32_t seen_x, int32_t seen_y) override {
        if (!window_ || SDL_GetMouseFocus() != window_ || pressed_since_read_ != 0 || signals::pending() != 0 ||
            !songs_.at_rest())
            return false;
        int px = 0, py = 0;
        SDL_GetMouseState(&px, &py);
        if (platform::to_picture(px, scale_) - 1 != seen_x || platform::to_picture(py, scale_) - 1 != seen_y)
            return false;
        // A signal does not end SDL's wait for events: a thread of its own,
        // made for the first sleep, waits for one and wakes the sleep with
        // an event that means nothing.
        static const bool waker = (std::thread([] {
                                       signals::wait_caught();
                                       SDL_Event w{};
                                       w.type = SDL_USEREVENT;
                                       SDL_PushEvent(&w);
                                   }).detach(),
                                   true);
        (void)waker;
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) return false;
        handle(e);
        // the ticks missed meanwhile count as none: the next is a period on
        next_tick_ = SDL_GetTicks64() + static_cast<Uint64>(period_);
        return true;
    }

    // Milliseconds since the system started (suspended time included), as
    // 32 bits: the clock runs on through the program's start, so the first
    // frame's pace, measured from 0, never waits.
    int32_t clock_ms() override {
        timespec t{};
        ::clock_gettime(CLOCK_BOOTTIME, &t);
        const uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
        return static_cast<int32_t>(static_cast<uint32_t>(ms));
    }

    bool escape_down() override { return escape_down_; }

    void mouse(int32_t& x, int32_t& y, int32_t& buttons) override {
        int px = 0, py = 0;  // window pixels, from the window's outer corner
        Uint32 b = 0;
        bool outside = false;
        if (window_ && SDL_GetMouseFocus() == window_) {
            // over the window its own events say where the pointer is and
            // which buttons are down (the global position may lag behind
            // them on some X servers)
            b = SDL_GetMouseState(&px, &py);
        } else if (video_ok_) {
            int wx = 0, wy = 0, gx = 0, gy = 0;
            if (window_) SDL_GetWindowPosition(window_, &wx, &wy);
            b = SDL_GetGlobalMouseState(&gx, &gy);
            // Some X servers never refresh the global position once the
            // pointer has left: while it still reads as it did then, the
            // pointer counts as outside, wherever that is.
            outside = left_ && gx == left_x_ && gy == left_y_;
            px = gx - wx;
            py = gy - wy;
        }
        if (outside) {
            x = y = kOutside;
        } else {
            // the client area starts inside the one-pixel border
            x = platform::to_picture(px, scale_) - 1;
            y = platform::to_picture(py, scale_) - 1;
        }
        buttons =
            ((b & SDL_BUTTON_LMASK) ? 1 : 0) | ((b & SDL_BUTTON_RMASK) ? 2 : 0) | ((b & SDL_BUTTON_MMASK) ? 4 : 0);
        // a click that began and ended between two reads still counts
        buttons |= pressed_since_read_;
        pressed_since_read_ = 0;
    }

    void set_mouse(int32_t x, int32_t y) override {
        if (window_) SDL_WarpMouseInWindow(window_, (x + 1) * scale_, (y + 1) * scale_);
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
        if (!window_) return;
        if (x_picture_.is_open()) {
            if (show_straight(px, w, h, top, bottom)) after_frame();
            return;
        }
        SDL_Surface* ws = SDL_GetWindowSurface(window_);
        if (!ws) return;
        // A frame identical to the one the window shows changes nothing on
        // the screen: the window keeps it, and an idle jukebox costs nothing.
        // Only the rows written since the last frame can differ. Where the
        // window's own surface holds the picture pixel for pixel (not scaled,
        // 32 bits a pixel as the frame's), the rows are compared with it;
        // otherwise with a copy of the frame shown.
        const bool direct =
            scale_ == 1 && !SDL_MUSTLOCK(ws) && ws->w >= outer_w_ && ws->h >= outer_h_ &&
            (ws->format->format == SDL_PIXELFORMAT_RGB888 || ws->format->format == SDL_PIXELFORMAT_ARGB8888);
        const int32_t inner = std::clamp(std::min(w, outer_w_ - 2), 0, outer_w_);
        int32_t from_row = 0, to_row = h - 1;  // surface rows to show
        if (!expose_ && shown_w_ == w && shown_h_ == h && shown_on_ == ws && shown_direct_ == direct) {
            if (top > bottom) return;
            from_row = std::max(top, 0);
            to_row = std::min(bottom, h - 1);
            if (from_row > to_row) return;
            if (direct) {
                bool same = true;
                for (int32_t y = from_row; same && y <= to_row; ++y) {
                    const auto* shown = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(ws->pixels) +
                                                                          static_cast<size_t>(y + 1) * ws->pitch) +
                                        1;
                    same = std::equal(px + static_cast<size_t>(y) * w, px + static_cast<size_t>(y) * w + inner, shown);
                }
                if (same) return;
            } else {
                const size_t from = static_cast<size_t>(from_row) * w, to = static_cast<size_t>(to_row + 1) * w;
                if (std::equal(px + from, px + to, shown_.begin() + static_cast<long>(from))) return;
                std::copy(px + from, px + to, shown_.begin() + static_cast<long>(from));
            }
        } else if (direct) {
            std::vector<uint32_t>().swap(shown_);
        } else {
            shown_.assign(px, px + static_cast<size_t>(w) * h);
        }
        shown_w_ = w;
        shown_h_ = h;
        shown_on_ = ws;
        shown_direct_ = direct;
        const bool whole = expose_;
        expose_ = false;
        // The window shows its outer picture: a one-pixel grey border, and
        // inside it the surface from (0, 0). Surface row r is picture row
        // r + 1; a changed row of the surface changes the picture row below
        // it, and the border rows come with the whole picture.
        int32_t first = whole ? 0 : from_row + 1, last = whole ? outer_h_ - 1 : to_row + 1;
        first = std::clamp(first, 0, outer_h_ - 1);
        last = std::clamp(last, first, outer_h_ - 1);
        const int32_t k = scale_, ww = outer_w_ * k;
        row_.resize(static_cast<size_t>(ww));
        if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return;
        constexpr uint32_t kBorder = 0xC0C0C0u;
        for (int32_t oy = first; oy <= last; ++oy) {
            uint32_t* r = row_.data();
            if (oy == 0 || oy == outer_h_ - 1 || oy - 1 >= h) {
                std::fill(row_.begin(), row_.end(), kBorder);
            } else {
                const uint32_t* src = px + static_cast<size_t>(oy - 1) * w;
                std::fill_n(r, k, kBorder);
                if (k == 1)
                    std::copy(src, src + inner, r + 1);
                else
                    for (int32_t x = 0; x < inner; ++x) std::fill_n(r + static_cast<size_t>(x + 1) * k, k, src[x]);
                std::fill(r + static_cast<size_t>(inner + 1) * k, r + ww, kBorder);
            }
            for (int32_t sy = 0; sy < k; ++sy) {
                const int32_t wy = oy * k + sy;
                if (wy >= ws->h) break;
                auto* dst = static_cast<uint8_t*>(ws->pixels) + static_cast<size_t>(wy) * ws->pitch;
                const int32_t cols = std::min(ww, ws->w);
                if (ws->format->format == SDL_PIXELFORMAT_RGB888 || ws->format->format == SDL_PIXELFORMAT_ARGB8888)
                    std::memcpy(dst, row_.data(), static_cast<size_t>(cols) * 4);
                else
                    SDL_ConvertPixels(cols, 1, SDL_PIXELFORMAT_RGB888, row_.data(), cols * 4, ws->format->format, dst,
                                      ws->pitch);
            }
        }
        if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
        const SDL_Rect rect{0, first * k, ww, (last - first + 1) * k};
        SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
        after_frame();
    }

    // The frame straight from the surface (XPicture): the border with the
    // whole picture, and of the rows written since the last frame those
    // that differ from the ones shown. Rows go whole, so the border right
    // of the picture is drawn again after them. False when nothing was sent.
    bool show_straight(const uint32_t* px, int32_t w, int32_t h, int32_t top, int32_t bottom) {
        constexpr uint32_t kBorder = 0xC0C0C0u;
        const int32_t inner = std::clamp(std::min(w, outer_w_ - 2), 0, outer_w_);
        const int32_t rows = std::clamp(std::min(h, outer_h_ - 2), 0, outer_h_);  // surface rows shown
        if (expose_ || shown_w_ != w || shown_h_ != h) {
            expose_ = false;
            shown_w_ = w;
            shown_h_ = h;
            x_picture_.forget();
            x_picture_.show_rows(px, w, h, 0, rows - 1, inner, 1, 1);
            x_picture_.fill(kBorder, 0, 0, outer_w_, 1);
            x_picture_.fill(kBorder, 0, rows + 1, outer_w_, outer_h_ - rows - 1);
            x_picture_.fill(kBorder, 0, 1, 1, rows);
        } else if (top > bottom || !x_picture_.show_rows(px, w, h, top, std::min(bottom, rows - 1), inner, 1, 1)) {
            return false;
        }
        x_picture_.fill(kBorder, inner + 1, 1, outer_w_ - inner - 1, rows);
        x_picture_.flush();
        return true;
    }

    // What follows a frame the window has shown.
    void after_frame() {
        pages_ahead_.wait();
        if (!loading_begun_) {
            loading_begun_ = true;
            songs_.begin_loading();
        }
        open_media_controls();
        platform::sdl_give_back_box_pictures();
    }

    void message_box(const std::string& text, const std::string& caption) override {
        std::string t = text;
        for (char& c : t)
            if (c == '\r') c = '\n';
        // always on the terminal too; the box is drawn by the program itself
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), t.c_str());
        std::fflush(stderr);
        if (text_window_ && !window_) return;  // the terminal is the text window
        init_video();
        // nobody could answer a box on a driver that shows nothing
        if (!video_ok_ || invisible_driver(SDL_GetCurrentVideoDriver())) return;
        const int32_t a = platform::sdl_message_box(text, caption, box_scale());
        flush_input();
        expose_ = true;
        if (a == kBoxSignal) platform::forced_end(signals::pending());
    }

    int32_t credits_box(const std::string& text, const std::string& buttons) override {
        if (text_window_) return terminal::credits(text, buttons);
        init_video();
        if (!video_ok_) return 0;
        // Loading the synthesiser would slow the box's start and its first
        // answer (it holds the dynamic linker's lock, which SDL takes too):
        // it begins when a user takes a moment over the box, else with the
        // main window's first frame.
        const int32_t a = platform::sdl_credits_box(text, buttons, box_scale(), [this] { songs_.begin_loading(); });
        flush_input();
        if (a == kBoxSignal) platform::forced_end(signals::pending());
        return a;
    }

    void text_line(const std::string& line) override { terminal::line(line); }
    void text_wait_key() override { terminal::wait_key(); }

    void shell_open(const std::string& address) override {
        if (!process::spawn_detached({"xdg-open", address}))
            std::fprintf(stderr, "dravelin: could not start xdg-open for %s\n", address.c_str());
    }

    int32_t run_command(const std::string& command) override {
        return process::run_shell(command, platform::program_folder(), [this] {
            while (poll_event()) {
            }
        });
    }

    [[noreturn]] void end_program(int32_t code) override {
        // the sound output and the soundfont loader end before SDL does
        songs_.stop();
        close_window();
        if (cursor_) SDL_FreeCursor(cursor_);
        cursor_ = nullptr;
        SDL_Quit();
        std::fflush(stdout);
        std::exit(code);
    }

    platform::SongDevice& songs() override { return songs_; }

    MediaCommand take_media_command() override {
        sdl::MediaControls::Command c;
        while (media_open_ && media_controls_->take(c)) media(c);
        if (media_.empty()) return MediaCommand::None;
        const MediaCommand m = media_.front();
        media_.pop_front();
        return m;
    }

    void tell_player(const PlayerState& state) override {
        playing_ = state.playing;
        told_song_ = state.song;
        if (state.title != told_title_) {
            told_title_ = state.title;
            told_title_utf8_ = psf::ansi_to_utf8(state.title);
        }
        if (media_open_) media_controls_->tell(state.playing, state.song, told_title_utf8_);
    }

    bool bring_other_copy_forward() override {
        if (!media_controls_ || !media_controls_->bring_other_copy_forward()) return false;
        std::fputs("dravelin: another jukebox plays from this folder: its window is brought forward\n", stderr);
        return true;
    }

    int32_t pending_signal() override { return signals::pending(); }

    [[noreturn]] void end_by_signal(int32_t sig) override {
        std::fflush(stdout);
        if (sig == 0) std::exit(1);  // the display is gone: nothing of it to release
        songs_.stop();
        close_window();
        if (cursor_) SDL_FreeCursor(cursor_);
        cursor_ = nullptr;
        SDL_Quit();
        signals::raise_signal(sig);
    }

    void start_video() { init_video(); }

    // The normal run needs a display to show its boxes and its window.
    static void require_display() {
        if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return;
        std::fputs("dravelin: no display: set DISPLAY or WAYLAND_DISPLAY\n", stderr);
        std::exit(1);
    }

private:
    void init_video() {
        if (video_tried_) return;
        video_tried_ = true;
        g_main_thread = std::this_thread::get_id();
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The windows' class (WM_CLASS) is the application ID, which names
        // the menu entry. SDL takes it from its environment setting when the
        // video starts; one the user has set stands, and the programs the
        // jukebox starts (the browser) do not inherit ours.
        const bool own_class = !set("SDL_VIDEO_X11_WMCLASS");
        if (own_class) ::setenv("SDL_VIDEO_X11_WMCLASS", DRAVELIN_APP_ID, 1);
        // before SDL, which chains its own handler to this one
        if (auto set_err = x_function<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler"))
            g_default_x_error = set_err(tolerant_x_error);
        video_ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (own_class) ::unsetenv("SDL_VIDEO_X11_WMCLASS");
        if (!video_ok_) {
            std::fprintf(stderr, "dravelin: no display: %s\n", SDL_GetError());
            if (!text_window_) end_program(1);
            return;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        // Where the driver has window surfaces of its own (X11 and the
        // invisible ones) the windows show plain memory and no OpenGL context
        // is ever made. SDL's Wayland driver has none: there the window
        // surface is a texture of SDL's renderer, on the compositor's GPU.
        if (driver && (std::strcmp(driver, "x11") == 0 || invisible_driver(driver)))
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!text_window_ && invisible_driver(driver) && !set("SDL_VIDEODRIVER")) {
            if (set("DISPLAY"))
                std::fprintf(stderr, "dravelin: no display: the X display %s cannot be opened\n",
                             std::getenv("DISPLAY"));
            else
                std::fprintf(stderr, "dravelin: no display: the Wayland display %s cannot be opened\n",
                             std::getenv("WAYLAND_DISPLAY"));
            end_program(1);
        }
        if (driver && std::strcmp(driver, "x11") == 0) {
            if (auto set_io = x_function<XHandler (*)(XHandler)>("XSetIOErrorHandler")) set_io(lost_display);
        }
        // The desktop's scale, where it matters, is read now, while the
        // program runs no thread of its own: the X library's functions are
        // looked up with dlsym, which waits for a library being loaded
        // meanwhile (FluidSynth, by the song device's loader), and the
        // credits box needs the scale at once.
        picture_scale(kPictureW, kPictureH);
    }

    // The scale the window shows a w by h picture at on this screen, the
    // desktop's own scale honoured (scale.h). On a screen that cannot hold
    // the picture twice as large the desktop's scale changes nothing, and it
    // is not read (that takes a connection to the X server of its own).
    int32_t picture_scale(int32_t w, int32_t h) {
        SDL_DisplayMode mode;
        if (!video_ok_ || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
        if (w <= 0 || h <= 0 || std::min(mode.w / w, mode.h / h) < 2)
            return platform::window_scale(mode.w, mode.h, w, h);
        return platform::window_scale(mode.w, mode.h, w, h, desktop_scale());
    }

    // The desktop's own scale: GDK_SCALE, the X resources' Xft.dpi, or the
    // display's DPI (scale.h), read once.
    int32_t desktop_scale() {
        if (desktop_scale_ < 0) {
            float dpi = 0;
            if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0) dpi = 0;
            const char* driver = SDL_GetCurrentVideoDriver();
            const bool x11 = driver && std::strcmp(driver, "x11") == 0;
            desktop_scale_ =
                platform::desktop_scale(std::getenv("GDK_SCALE"), x11 ? platform::xft_dpi(x_resources()) : 0, dpi);
        }
        return desktop_scale_;
    }

    // The boxes are drawn at the main window's scale, also before it opens.
    int32_t box_scale() { return window_ ? scale_ : picture_scale(kPictureW, kPictureH); }

    void flush_input() {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
        SDL_FlushEvents(SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
    }

    // True when a tick of the timer is due; it is then taken.
    bool tick_due() {
        if (period_ <= 0) return false;
        const Uint64 now = SDL_GetTicks64();
        if (now < next_tick_) return false;
        next_tick_ = now + static_cast<Uint64>(period_);
        return true;
    }

    // How long a wait of at most `cap` ms may last before the next tick.
    int32_t until_tick(int32_t cap) const {
        if (period_ <= 0) return cap;
        const Uint64 now = SDL_GetTicks64();
        const Uint64 left = next_tick_ > now ? next_tick_ - now : 1;
        return static_cast<int32_t>(std::min<Uint64>(left, static_cast<Uint64>(cap)));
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
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    left_ = true;
                    SDL_GetGlobalMouseState(&left_x_, &left_y_);
                }
                if (e.window.event == SDL_WINDOWEVENT_ENTER) left_ = false;
                // the window's contents may have been lost: show the next frame whole
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
                    e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    expose_ = true;
                break;
            default: break;  // close requests and the rest need nothing
        }
    }

    void text_input(const char* utf8) {
        // each code point as its Windows ANSI byte; others are dropped
        const auto* s = reinterpret_cast<const uint8_t*>(utf8);
        const size_t end = std::strlen(utf8);
        for (size_t i = 0; i < end;) {
            uint32_t cp = 0;
            if (!psf::utf8_next(s, i, end, cp)) {
                ++i;  // a malformed byte is dropped too
                continue;
            }
            const uint8_t c = psf::unicode_to_ansi(cp);
            if (c >= 32) keyq::push_char(c);
        }
    }

    void key_down(const SDL_KeyboardEvent& k) {
        const SDL_Keycode sym = k.keysym.sym;
        const Uint16 mod = k.keysym.mod;
        const bool ctrl = (mod & KMOD_CTRL) != 0;
        const bool numlock = (mod & KMOD_NUM) != 0;
        auto ext = [](uint8_t v) { keyq::push_ext(v, keyq::scancode_of(v)); };
        if (sym == SDLK_ESCAPE) escape_down_ = true;
        switch (sym) {
            // the keyboard's media keys do what the desktop's media controls do
            case SDLK_AUDIOPLAY: media(sdl::MediaControls::Command::PlayPause); return;
            case SDLK_AUDIOSTOP: media(sdl::MediaControls::Command::Stop); return;
            case SDLK_AUDIONEXT: media(sdl::MediaControls::Command::Next); return;
            case SDLK_AUDIOPREV: media(sdl::MediaControls::Command::Previous); return;
            case SDLK_BACKSPACE: keyq::push_char(8); return;
            case SDLK_TAB: keyq::push_char(9); return;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: keyq::push_char(13); return;
            case SDLK_ESCAPE: keyq::push_char(27); return;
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
                keyq::push_char(static_cast<uint8_t>(sym - SDLK_a + 1));
            } else if (sym == SDLK_LEFTBRACKET) {
                keyq::push_char(27);
            } else if (sym == SDLK_BACKSLASH) {
                keyq::push_char(28);
            } else if (sym == SDLK_RIGHTBRACKET) {
                keyq::push_char(29);
            }
        }
    }

    const bool text_window_;  // the terminal is the text window; no display is needed
    bool video_tried_ = false, video_ok_ = false;
    SDL_Window* window_ = nullptr;
    int32_t scale_ = 1;            // window pixels per surface pixel
    std::vector<uint32_t> row_;    // one picture row at the window's scale
    bool left_ = false;            // the pointer has left the window
    int left_x_ = 0, left_y_ = 0;  // the global position read when it left
    SDL_Cursor* cursor_ = nullptr;
    int32_t period_ = 0;    // the timer's period in ms, 0 when it is not running
    Uint64 next_tick_ = 0;  // when its next tick is due (SDL_GetTicks64)
    int32_t outer_w_ = 640, outer_h_ = 480;
    bool escape_down_ = false;
    int32_t pressed_since_read_ = 0;
    // The frame the window shows: its size, the window surface it was shown
    // on, and, where that surface is not compared itself, a copy.
    int32_t shown_w_ = -1, shown_h_ = -1;
    const SDL_Surface* shown_on_ = nullptr;
    bool shown_direct_ = false;
    std::vector<uint32_t> shown_;
    bool expose_ = true;
    platform::SongDevice& songs_;               // handed over by the composition that made this platform
    sdl::MediaControls* const media_controls_;  // the desktop's, handed over too; or none
    bool media_open_ = false;                   // they are open with the window
    std::deque<MediaCommand> media_;            // buttons the media controls and keys pressed, not yet taken
    bool playing_ = false;                      // what the program last told
    sdl::XPicture x_picture_;                   // the main window's picture on X11, straight from the surface
    sdl::PagesAhead pages_ahead_;               // the main window's picture memory, made ready
    bool loading_begun_ = false;                // the song device told the first frame is shown
    int32_t desktop_scale_ = -1;                // the desktop's own scale (0: none), once known
    std::string told_title_, told_title_utf8_;  // the song name last told, and in UTF-8
    int32_t told_song_ = -1;                    // the song last told (-1: nothing told yet)

    // A command of the desktop's media controls or keys: a button for the
    // frame to press, or what the window does itself. Play and Pause in one
    // (the keyboard's Play key) stops what plays and plays what does not.
    void media(sdl::MediaControls::Command c) {
        using C = sdl::MediaControls::Command;
        MediaCommand m = MediaCommand::None;
        switch (c) {
            case C::Play: m = MediaCommand::Play; break;
            case C::Stop: m = MediaCommand::Stop; break;
            case C::PlayPause: m = playing_ ? MediaCommand::Stop : MediaCommand::Play; break;
            case C::Next: m = MediaCommand::Next; break;
            case C::Previous: m = MediaCommand::Last; break;
            case C::Raise:
                if (window_) {
                    SDL_RestoreWindow(window_);
                    SDL_RaiseWindow(window_);
                }
                break;
        }
        // presses the frames have not caught up with are kept, a few
        if (m != MediaCommand::None && media_.size() < 8) media_.push_back(m);
    }
};

}  // namespace

Platform* make_sdl_platform(bool text_window, platform::SongDevice& songs, sdl::MediaControls* media) {
    if (!text_window) SdlPlatform::require_display();
    static SdlPlatform platform(text_window, songs, media);
    // SDL's start on the display comes before anything of the program's: the
    // song device, which the program starts next (the sound output, and a
    // thread that loads FluidSynth once the credits box waits for a user or
    // the main window shows), then does not slow SDL's video start.
    if (!text_window) platform.start_video();
    return &platform;
}
