// SPDX-License-Identifier: GPL-2.0-or-later
// The installed jukebox's starter, dravelin-start.exe, which the Start-menu
// entry runs. The jukebox keeps its playlist files in its current folder and
// reads no settings of its own; installed under Program Files, a folder a
// standard user may not write, it could not keep them there. This starter
// gives it a folder of the user's own to run in:
//
//   %LOCALAPPDATA%\Dravelin (C:\Users\NAME\AppData\Local\Dravelin)
//
// made on the first start (an existing folder is left as it is). Then it
// runs dravelin.exe, which lies beside it, with that folder current, waits
// for it and ends with its exit code.
//
// A failure is shown in a message box as well as on standard error; the exit
// code is then 1.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kTitle[] = L"Dravelin Jukebox";

[[noreturn]] void fail(const std::wstring& what) {
    const std::wstring text = what + L"\r\n\r\nThe Dravelin Jukebox cannot start.";
    std::fwprintf(stderr, L"dravelin-start: %ls\n", what.c_str());
    MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    ExitProcess(1);
}

std::wstring system_reason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
    return out;
}

std::wstring own_folder() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) fail(L"The starter cannot find its own program file: " + system_reason(GetLastError()));
        if (n < buf.size()) {
            std::wstring path(buf.data(), n);
            return path.substr(0, path.find_last_of(L'\\'));
        }
        if (buf.size() >= 32768) fail(L"The starter's own path is too long.");
        buf.resize(buf.size() * 2);
    }
}

// The user's local application data folder, without a backslash at its end.
std::wstring local_app_data() {
    wchar_t buf[MAX_PATH] = {};
    if (SUCCEEDED(
            SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buf)) &&
        buf[0])
        return buf;
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return buf;
    fail(L"There is no folder of the user's own to keep the playlist in (LOCALAPPDATA).");
}

}  // namespace

int main() {
    std::wstring folder = local_app_data();
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    folder += L"\\Dravelin";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        fail(L"The playlist folder " + folder + L" cannot be made: " + system_reason(GetLastError()));
    const DWORD attr = GetFileAttributesW(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY))
        fail(L"The playlist folder " + folder + L" is not a folder.");

    const std::wstring program = own_folder() + L"\\dravelin.exe";
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        fail(L"The jukebox " + program + L" cannot be started: " + system_reason(GetLastError()));
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
