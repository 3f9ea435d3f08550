// SPDX-License-Identifier: GPL-2.0-or-later
// The running program file on Windows.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/win32_files.h"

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
