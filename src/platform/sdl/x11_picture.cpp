// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's picture on X11, sent straight from the program's own
// drawing surface.
#include "platform/sdl/x11_picture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/sdl/x_library.h"

namespace sdl {
namespace {

struct XFunctions {
    decltype(&XGetWindowAttributes) get_window_attributes =
        x_function<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
    decltype(&XCreateGC) create_gc = x_function<decltype(&XCreateGC)>("XCreateGC");
    decltype(&XFreeGC) free_gc = x_function<decltype(&XFreeGC)>("XFreeGC");
    decltype(&XSetForeground) set_foreground = x_function<decltype(&XSetForeground)>("XSetForeground");
    decltype(&XFillRectangle) fill_rectangle = x_function<decltype(&XFillRectangle)>("XFillRectangle");
    decltype(&XCreateImage) create_image = x_function<decltype(&XCreateImage)>("XCreateImage");
    decltype(&XPutImage) put_image = x_function<decltype(&XPutImage)>("XPutImage");
    decltype(&XFlush) flush = x_function<decltype(&XFlush)>("XFlush");
    bool all() const {
        return get_window_attributes && create_gc && free_gc && set_foreground && fill_rectangle && create_image &&
               put_image && flush;
    }
};

const XFunctions& x() {
    static const XFunctions f;
    return f;
}

// A row's pixels as one number. Each pixel passes through a step that
// loses nothing (an exclusive or, a multiplication by an odd number, a
// rotation), so a row with one pixel changed always hashes differently;
// rows that differ in more have one chance in 2^64 of hashing the same.
uint64_t row_hash(const uint32_t* p, int32_t n) {
    uint64_t h = 0x243F6A8885A308D3ull;
    for (int32_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 0x9E3779B97F4A7C15ull;
        h = (h << 29) | (h >> 35);
    }
    return h;
}

}  // namespace

bool XPicture::open(SDL_Window* window) {
    close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    if (!x().all()) return false;
    Display* const d = info.info.x11.display;
    XWindowAttributes a;
    if (!x().get_window_attributes(d, info.info.x11.window, &a) || !a.visual) return false;
    // 24 bits of colour, red, green and blue where the surface has them: the
    // pixels SDL's window surface would hold, in the same window and colour
    // map (true colour, or direct colour as Xvfb's default visual is)
    if (a.depth != 24 || (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) ||
        a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 || a.visual->blue_mask != 0xFF)
        return false;
    // the server's pixels of that depth take 32 bits, as the surface's do
    XImage* const probe = x().create_image(d, a.visual, 24, ZPixmap, 0, nullptr, 1, 1, 32, 0);
    if (!probe) return false;
    const bool fits = probe->bits_per_pixel == 32;
    XDestroyImage(probe);
    if (!fits) return false;
    GC gc = x().create_gc(d, info.info.x11.window, 0, nullptr);
    if (!gc) return false;
    display_ = d;
    window_ = info.info.x11.window;
    gc_ = gc;
    visual_ = a.visual;
    depth_ = a.depth;
    shown_.clear();
    return true;
}

void XPicture::close() {
    if (gc_) x().free_gc(static_cast<Display*>(display_), static_cast<GC>(gc_));
    gc_ = nullptr;
    display_ = nullptr;
    window_ = 0;
    shown_.clear();
}

bool XPicture::show_rows(const uint32_t* px, int32_t w, int32_t h, int32_t first, int32_t last, int32_t inner,
                         int32_t dx, int32_t dy) {
    if (!gc_ || !px || w <= 0 || h <= 0) return false;
    first = std::max(first, 0);
    last = std::min(last, h - 1);
    inner = std::min(inner, w);
    if (first > last || inner <= 0) return false;
    // After forget, every row is sent as it is, unhashed (a frame that shows
    // all the picture costs no hashing); a row is hashed when it is written
    // again.
    const bool fresh = static_cast<int32_t>(shown_.size()) != h;
    if (fresh) shown_.assign(static_cast<size_t>(h), Row{});
    int32_t from = -1, to = -1;
    for (int32_t y = first; y <= last; ++y) {
        Row& row = shown_[static_cast<size_t>(y)];
        bool differs = true;
        if (!fresh) {
            const uint64_t now = row_hash(px + static_cast<size_t>(y) * w, inner);
            differs = !row.known || row.hash != now;
            row = Row{now, true};
        }
        if (differs) {
            from = from < 0 ? y : from;
            to = y;
        }
    }
    if (from < 0) return false;
    Display* const d = static_cast<Display*>(display_);
    XImage* const image = x().create_image(d, static_cast<Visual*>(visual_), depth_, ZPixmap, 0,
                                           reinterpret_cast<char*>(const_cast<uint32_t*>(px)), w, h, 32, w * 4);
    if (!image) return false;
    // Whole rows go to the server straight from the pixels; a narrower part
    // of them would be copied into a buffer of the X library's (260 kB, kept)
    x().put_image(d, window_, static_cast<GC>(gc_), image, 0, from, dx, dy + from, w, to - from + 1);
    image->data = nullptr;  // the pixels are the caller's
    XDestroyImage(image);
    return true;
}

void XPicture::fill(uint32_t colour, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    if (!gc_ || w <= 0 || h <= 0) return;
    Display* const d = static_cast<Display*>(display_);
    x().set_foreground(d, static_cast<GC>(gc_), colour);
    x().fill_rectangle(d, window_, static_cast<GC>(gc_), x0, y0, w, h);
}

void XPicture::flush() {
    if (gc_) x().flush(static_cast<Display*>(display_));
}

}  // namespace sdl
