// SPDX-License-Identifier: GPL-2.0-or-later
// The platform in use, on every system.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace {
Platform* g_platform = nullptr;
}

Platform& platform::current() {
    if (!g_platform) {
        std::fputs("dravelin: no platform set\n", stderr);
        std::abort();
    }
    return *g_platform;
}

void platform::set_current(Platform* p) { g_platform = p; }

void platform::end_program(int32_t code) {
    platform::current().end_program(code);
    std::abort();  // not reached: end_program never returns
}
