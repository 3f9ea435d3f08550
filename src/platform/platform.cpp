// The platform in use.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {
Platform* g_platform = nullptr;
platform::ForcedEnd g_forced_end = nullptr;
}

Platform& platform::current() {
    if (!g_platform) {
        std::fputs("dravelin: no platform set\n", stderr);
        std::abort();
    }
    return *g_platform;
}

void platform::set_current(Platform* p) { g_platform = p; }

const std::string& platform::program_file() {
    static const std::string file = [] {
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }();
    return file;
}

std::string platform::program_folder() {
    const std::string& p = platform::program_file();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
}

void platform::set_forced_end(ForcedEnd handler) { g_forced_end = handler; }

void platform::forced_end(int32_t sig) {
    if (g_forced_end) g_forced_end(sig);
}

void platform::end_program(int32_t code) {
    platform::current().end_program(code);
    std::abort();  // not reached: end_program never returns
}
