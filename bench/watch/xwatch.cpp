// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop benchmarks' eye on an X display (bench/desktop.py): prints a
// line for every top-level window when it is mapped and when it first shows
// something, times on the monotonic clock in milliseconds (the clock of
// Python's time.monotonic):
//
//   ready                      the watch is on; start the programs now
//   mapped <ms> <w>x<h>        a window was mapped
//   drawn <ms> <w>x<h>         its middle row is no longer all black
//   answered <ms>              (with --answer) Return was pressed
//
// With --answer, Return is pressed (through the XTEST extension, as a user's
// key comes) as soon as the first window has shown something: the credits
// box is answered at once, with no program started for it.
//
// A window is looked at every half millisecond from its mapping until it
// shows something: no process is started per look, so the times hold to
// about a millisecond, where polling with xdotool costs several per look.
// Runs until the display goes away or its standard output is closed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A window that went away while it was looked at is simply forgotten.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

struct Watched {
    Window w;
    int width, height;
};

// Whether the window's middle row holds any pixel that is not black.
bool shows_something(Display* d, const Watched& win) {
    XImage* img = XGetImage(d, win.w, 0, win.height / 2, static_cast<unsigned>(win.width), 1, AllPlanes, ZPixmap);
    if (!img) return false;
    bool any = false;
    for (int x = 0; x < win.width && !any; ++x) any = (XGetPixel(img, x, 0) & 0xFFFFFF) != 0;
    XDestroyImage(img);
    return any;
}

}  // namespace

int main(int argc, char** argv) {
    bool answer = argc > 1 && std::strcmp(argv[1], "--answer") == 0;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xwatch: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<Watched> pending;  // mapped, nothing shown yet
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != MapNotify) continue;
            const double t = now_ms();
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, e.xmap.window, &a)) continue;
            if (std::printf("mapped %.1f %dx%d\n", t, a.width, a.height) < 0 || std::fflush(stdout) != 0) return 0;
            pending.push_back({e.xmap.window, a.width, a.height});
        }
        for (size_t i = 0; i < pending.size();) {
            if (shows_something(d, pending[i])) {
                if (std::printf("drawn %.1f %dx%d\n", now_ms(), pending[i].width, pending[i].height) < 0 ||
                    std::fflush(stdout) != 0)
                    return 0;
                pending.erase(pending.begin() + static_cast<long>(i));
                if (answer) {
                    answer = false;
                    const KeyCode ret = XKeysymToKeycode(d, XK_Return);
                    XTestFakeKeyEvent(d, ret, True, CurrentTime);
                    XTestFakeKeyEvent(d, ret, False, CurrentTime);
                    XFlush(d);
                    if (std::printf("answered %.1f\n", now_ms()) < 0 || std::fflush(stdout) != 0) return 0;
                }
            } else {
                ++i;
            }
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (poll(&p, 1, pending.empty() ? 1000 : 0) < 0) return 0;
        if (p.revents & (POLLERR | POLLHUP)) return 0;
        if (!pending.empty() && !(p.revents & POLLIN)) {
            const timespec half{0, 500000};
            nanosleep(&half, nullptr);
        }
    }
}
