// SPDX-License-Identifier: GPL-2.0-or-later
// A new window picture's memory made ready ahead of its first frame.
#pragma once

#include <cstddef>
#include <thread>

#include "platform/pages.h"

namespace sdl {

// Has the system give a new window picture's memory its pages at once, on a
// thread of its own, while the program draws its first frame: the frame then
// need not fault them in one by one as it is copied there (2 to 3 ms for a
// 640 by 480 picture). The contents stay as they are. Waited for before the
// picture can go.
class PagesAhead {
public:
    ~PagesAhead() { wait(); }
    void start(void* pixels, size_t bytes) {
        wait();
        if (pixels && bytes > 0) thread_ = std::thread([pixels, bytes] { platform::give_pages(pixels, bytes); });
    }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace sdl
