// The platform in use.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace {
Platform* g_platform = nullptr;
}

Platform& PF() {
    if (!g_platform) {
        std::fputs("dravelin: no platform set\n", stderr);
        std::abort();
    }
    return *g_platform;
}

void SETPLATFORM(Platform* p) { g_platform = p; }

void ENDPROGRAM(int32_t code) {
    PF().end_program(code);
    std::abort();  // not reached: end_program never returns
}
