// SPDX-License-Identifier: GPL-2.0-or-later
// Starting other programs on Windows: the command interpreter runs a command
// line hidden, with the running program's folder first on its PATH; a batch
// file named alone is a command line cmd runs as it stands.
#include "platform/process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/win32_files.h"

namespace {

// The PATH of this process while a command starts: the folder first, then
// the PATH as it is; the command inherits it, and afterwards it is as it was.
class PathWithFolder {
public:
    explicit PathWithFolder(const std::string& folder) {
        std::vector<wchar_t> path(32768);
        const DWORD m = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
        had_ = m > 0 && m < path.size();
        if (had_) old_.assign(path.data(), m);
        if (folder.empty()) return;
        std::wstring dir = win32::wide_of_name(folder);
        std::replace(dir.begin(), dir.end(), L'/', L'\\');
        SetEnvironmentVariableW(L"PATH", (had_ ? dir + L";" + old_ : dir).c_str());
    }
    ~PathWithFolder() { SetEnvironmentVariableW(L"PATH", had_ ? old_.c_str() : nullptr); }

private:
    bool had_ = false;
    std::wstring old_;
};

std::vector<wchar_t> command_line(const std::string& command) {
    wchar_t comspec[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"COMSPEC", comspec, MAX_PATH);
    std::wstring line = (n > 0 && n < MAX_PATH) ? std::wstring(comspec) : std::wstring(L"cmd.exe");
    line = L"\"" + line + L"\" /c " + win32::wide_of_ansi(command);
    std::vector<wchar_t> buf(line.begin(), line.end());
    buf.push_back(0);
    return buf;
}

}  // namespace

int32_t process::run_shell(const std::string& command, const std::string& program_folder,
                           const std::function<void()>& idle) {
    std::vector<wchar_t> line = command_line(command);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    {
        const PathWithFolder path(program_folder);
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                            &pi))
            return -1;
    }
    CloseHandle(pi.hThread);
    // the caller's idle work (a window's messages) goes on while it runs
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &pi.hProcess, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
        if (idle) idle();
    }
    DWORD code = static_cast<DWORD>(-1);
    if (!GetExitCodeProcess(pi.hProcess, &code)) code = static_cast<DWORD>(-1);
    CloseHandle(pi.hProcess);
    return static_cast<int32_t>(code);
}

bool process::spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::wstring line;
    for (const auto& a : argv) {
        if (!line.empty()) line += L' ';
        line += L"\"" + win32::wide_of_name(a) + L"\"";
    }
    std::vector<wchar_t> buf(line.begin(), line.end());
    buf.push_back(0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
