// The platform in use and the running program file, on Windows.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/win32/win32_files.h"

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
    // UTF-8, as the file calls take names
    static const std::string file = [] {
        std::vector<wchar_t> buf(MAX_PATH);
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
            if (n == 0) return std::string();
            if (n < buf.size() || buf.size() >= 32768) return win32::name_of_wide(std::wstring(buf.data(), n));
            buf.resize(buf.size() * 2);
        }
    }();
    return file;
}

std::string platform::program_folder() {
    const std::string& p = platform::program_file();
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

void platform::set_forced_end(ForcedEnd handler) { g_forced_end = handler; }

void platform::forced_end(int32_t sig) {
    if (g_forced_end) g_forced_end(sig);
}

void platform::end_program(int32_t code) {
    platform::current().end_program(code);
    std::abort();  // not reached: end_program never returns
}
