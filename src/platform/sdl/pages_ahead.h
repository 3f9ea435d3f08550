// SPDX-License-Identifier: GPL-2.0-or-later
// A new window picture's memory made ready ahead of its first frame.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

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
#ifdef MADV_POPULATE_WRITE
        const long page = sysconf(_SC_PAGESIZE);
        if (!pixels || bytes == 0 || page <= 0) return;
        // madvise takes whole pages: from the page the picture starts in
        const uintptr_t from = reinterpret_cast<uintptr_t>(pixels) / uintptr_t(page) * uintptr_t(page);
        const uintptr_t to = reinterpret_cast<uintptr_t>(pixels) + bytes;
        thread_ = std::thread([from, to] { ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE); });
#else
        (void)pixels;
        (void)bytes;
#endif
    }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace sdl
