// SPDX-License-Identifier: GPL-2.0-or-later
// Memory given its pages before it is first written.
#pragma once

#include <cstddef>
#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

// Has the system give the whole pages within bytes from p their memory in
// one call, where it can (MADV_POPULATE_WRITE), rather than one page fault
// at a time as they are first written. The contents stay as they are.
inline void give_pages(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const long page = sysconf(_SC_PAGESIZE);
    if (!p || page <= 0) return;
    const auto size = static_cast<uintptr_t>(page);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + size - 1) / size * size;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / size * size;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace platform
