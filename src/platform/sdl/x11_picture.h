// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's picture on X11, sent straight from the program's own
// drawing surface.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace sdl {

// Shows 0x00RRGGBB pixels in an SDL window on X11 with XPutImage, straight
// from the caller's memory. SDL's window surface would be a second picture
// of the whole window (1.2 MB for 640 by 480, shared with the X server)
// that every frame is copied into first; this keeps none. What the window
// shows is remembered as a hash of each row, so that a frame identical to
// the one shown sends nothing. Only for a window on SDL's X11 driver whose
// visual is 24-bit true colour in the surface's own order; open says
// whether it is.
class XPicture {
public:
    // close() before SDL ends: the X library is not called after that
    bool open(SDL_Window* window);
    void close();
    bool is_open() const { return gc_ != nullptr; }

    // Forgets what the window shows: the next frame sends every row.
    void forget() { shown_.clear(); }

    // Shows rows first .. last of the w by h pixels at (dx, dy + row) in the
    // window; only the rows whose first `inner` pixels differ from what the
    // window shows are sent, whole (what lies beyond those is the caller's
    // to cover). False when all are as shown.
    bool show_rows(const uint32_t* px, int32_t w, int32_t h, int32_t first, int32_t last, int32_t inner, int32_t dx,
                   int32_t dy);

    // Fills a rectangle of the window with one 0x00RRGGBB colour.
    void fill(uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h);

    // Sends what is asked for to the X server.
    void flush();

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    void* visual_ = nullptr;
    int depth_ = 0;
    struct Row {
        uint64_t hash = 0;   // of the pixels the window shows in the row
        bool known = false;  // the hash is that of the row shown
    };
    std::vector<Row> shown_;  // the rows shown (empty: none known)
};

}  // namespace sdl
