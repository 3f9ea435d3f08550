// SPDX-License-Identifier: GPL-2.0-or-later
// The file service on Windows: file channels and the file-system calls over
// KERNEL32 alone. Names are UTF-8, as on the other systems, and reach the
// wide calls as UTF-16 (a name that is no UTF-8 is taken as Windows ANSI).
// Every file is opened with all three sharing rights, so a file of ours may
// be renamed or deleted while open, as a POSIX program expects; files opened
// for writing never follow a symbolic link (a reparse point is opened as
// itself). Failures leave the POSIX number of the reason in errno.
#include "platform/channels.h"
#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/win32/win32_files.h"
#include "platform/formats/psf.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The POSIX number for the reason of the last failed call.
int errno_of(DWORD e) {
    switch (e) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_HANDLE_EOF: return EIO;
        default: return EIO;
    }
}

void fail_errno() { errno = errno_of(GetLastError()); }

// The handles of this service: numbers 1 to kChannels stand for the files
// open on those channels (never closed through close_handle); the files
// opened by the calls below have numbers from kFirstOwn on.
constexpr int kFirstOwn = 128;
std::vector<HANDLE> g_own;  // g_own[h - kFirstOwn], INVALID_HANDLE_VALUE when free

files::Handle keep(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) {
        fail_errno();
        return files::kNoHandle;
    }
    for (size_t i = 0; i < g_own.size(); ++i)
        if (g_own[i] == INVALID_HANDLE_VALUE) {
            g_own[i] = h;
            return kFirstOwn + static_cast<int>(i);
        }
    g_own.push_back(h);
    return kFirstOwn + static_cast<int>(g_own.size() - 1);
}

HANDLE os_handle(files::Handle h) {
    if (h >= 1 && h <= files::kChannels) {
        std::FILE* f = files::handle(h);
        if (!f) return INVALID_HANDLE_VALUE;
        std::fflush(f);  // what the channel holds back reaches the file first
        return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    }
    const size_t i = static_cast<size_t>(h - kFirstOwn);
    if (h < kFirstOwn || i >= g_own.size()) return INVALID_HANDLE_VALUE;
    return g_own[i];
}

HANDLE create(const std::string& name, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(win32::wide_of_name(name).c_str(), access, kShareAll, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// A name's attributes, the link itself and not what it points to.
bool attributes(const std::string& name, DWORD& attr) {
    attr = GetFileAttributesW(win32::wide_of_name(name).c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) {
        fail_errno();
        return false;
    }
    return true;
}

bool is_link(DWORD attr) { return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT); }

void fill(const BY_HANDLE_FILE_INFORMATION& fi, DWORD type, files::Info& out) {
    const DWORD a = fi.dwFileAttributes;
    if (type != FILE_TYPE_DISK)
        out.kind = files::Kind::Other;
    else if (a & FILE_ATTRIBUTE_REPARSE_POINT)
        out.kind = files::Kind::Link;
    else if (a & FILE_ATTRIBUTE_DIRECTORY)
        out.kind = files::Kind::Folder;
    else
        out.kind = files::Kind::File;
    out.size = static_cast<int64_t>((static_cast<uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow);
    // Windows keeps no permission bits: a read-only file is r--, any other
    // rw-, for everyone; a folder can be entered
    out.mode = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (a & FILE_ATTRIBUTE_DIRECTORY) out.mode |= 0111;
    out.links = fi.nNumberOfLinks;
    // what the user may open is taken as the user's: the folders the program
    // makes are private by the user's own access list
    out.ours = true;
    out.device = fi.dwVolumeSerialNumber;
    out.node = (static_cast<uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow;
}

bool info_of_os(HANDLE h, files::Info& out) {
    BY_HANDLE_FILE_INFORMATION fi{};
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        out = files::Info{};
        out.kind = files::Kind::Other;
        return true;
    }
    if (!GetFileInformationByHandle(h, &fi)) {
        fail_errno();
        return false;
    }
    fill(fi, type, out);
    return true;
}

bool info_at(const std::string& name, files::Info& out, bool follow) {
    // FILE_READ_ATTRIBUTES alone: nothing else need be allowed, nothing waits
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(win32::wide_of_name(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fail_errno();
        return false;
    }
    const bool ok = info_of_os(h, out);
    const int err = errno;
    CloseHandle(h);
    errno = err;
    return ok;
}

// Replaces the trailing "XXXXXX" of a name by six characters of the clock
// and the process, changed on every try.
bool next_unique(std::string& name, uint64_t& state) {
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return false;
    }
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    uint64_t v = state >> 16;
    for (size_t i = name.size() - 6; i < name.size(); ++i) {
        name[i] = kChars[v % 36];
        v /= 36;
    }
    return true;
}

uint64_t unique_seed() {
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    return static_cast<uint64_t>(t.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
}

// Removes a folder with what it holds: its files, links (never what they
// point to) and folders.
void remove_tree(const std::wstring& path, int depth) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring n = fd.cFileName;
            if (n == L"." || n == L"..") continue;
            const std::wstring p = path + L"\\" + n;
            const DWORD a = fd.dwFileAttributes;
            if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT) && depth < 8) {
                remove_tree(p, depth + 1);
            } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(p.c_str());  // a link to a folder: the link alone
            } else {
                if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
                DeleteFileW(p.c_str());
            }
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

// --- the file channels ---

namespace files {

bool open(int32_t ch, const std::string& name, Mode mode) {
    if (!channel_free(ch)) return false;
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING, flags = 0;
    int crt = _O_RDONLY | _O_BINARY;
    const char* fmode = "rb";
    switch (mode) {
        case READ: break;
        case READWRITE:
            access = GENERIC_READ | GENERIC_WRITE;
            flags = FILE_FLAG_OPEN_REPARSE_POINT;
            crt = _O_RDWR | _O_BINARY;
            fmode = "r+b";
            break;
        case WRITE:
            access = GENERIC_WRITE;
            disposition = CREATE_ALWAYS;
            flags = FILE_FLAG_OPEN_REPARSE_POINT;
            crt = _O_WRONLY | _O_BINARY;
            fmode = "wb";
            break;
        case APPEND:
            access = GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            flags = FILE_FLAG_OPEN_REPARSE_POINT;
            crt = _O_WRONLY | _O_APPEND | _O_BINARY;
            fmode = "ab";
            break;
    }
    if (mode != READ) {
        // a link is not written through (the POSIX side's O_NOFOLLOW)
        DWORD a = 0;
        if (attributes(name, a) && is_link(a)) {
            errno = ELOOP;
            return false;
        }
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = EISDIR;
            return false;
        }
    }
    HANDLE h = create(name, access, disposition, flags);
    if (h == INVALID_HANDLE_VALUE) {
        fail_errno();
        return false;
    }
    if (mode == READ) {
        BY_HANDLE_FILE_INFORMATION fi{};
        if (GetFileInformationByHandle(h, &fi) && (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(h);
            errno = EISDIR;
            return false;
        }
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crt);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return false;
    }
    std::FILE* f = _fdopen(fd, fmode);
    if (!f) {
        _close(fd);
        return false;
    }
    take_channel(ch, f);
    return true;
}

bool exists(const std::string& name) {
    DWORD a = 0;
    return attributes(name, a);
}

// --- opening and closing ---

Handle create_fresh(const std::string& name) {
    if (!remove(name) && errno != ENOENT) return kNoHandle;
    return create_new(name);
}

Handle create_new(const std::string& name) {
    return keep(create(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT));
}

Handle create_unique(std::string& name_template) {
    uint64_t state = unique_seed();
    std::string name = name_template;
    for (int tries = 0; tries < 1000; ++tries) {
        if (!next_unique(name, state)) return kNoHandle;
        HANDLE h = create(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
        if (h != INVALID_HANDLE_VALUE) {
            name_template = name;
            return keep(h);
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            fail_errno();
            return kNoHandle;
        }
    }
    errno = EEXIST;
    return kNoHandle;
}

Handle open_read(const std::string& name) {
    // A folder opens too, as on POSIX, so that the reader finds it is no
    // file (info_of) and says so, instead of being told it cannot open it.
    DWORD a = 0;
    const DWORD flags = attributes(name, a) && (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_FLAG_BACKUP_SEMANTICS : 0;
    HANDLE h = create(name, GENERIC_READ, OPEN_EXISTING, flags);
    return keep(h);
}

Handle open_update(const std::string& name) {
    DWORD a = 0;
    if (attributes(name, a) && is_link(a)) {
        errno = ELOOP;
        return kNoHandle;
    }
    return keep(create(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
}

bool can_write(const std::string& name) {
    DWORD a = 0;
    if (!attributes(name, a)) return false;
    if (is_link(a)) {
        errno = ELOOP;
        return false;
    }
    if (a & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return false;
    }
    HANDLE h = create(name, GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        fail_errno();
        return false;
    }
    CloseHandle(h);
    return true;
}

Handle handle_of(int32_t channel) { return is_open(channel) ? channel : kNoHandle; }

bool close_handle(Handle h) {
    const size_t i = static_cast<size_t>(h - kFirstOwn);
    if (h < kFirstOwn || i >= g_own.size() || g_own[i] == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    const HANDLE os = g_own[i];
    g_own[i] = INVALID_HANDLE_VALUE;
    if (!CloseHandle(os)) {
        fail_errno();
        return false;
    }
    return true;
}

// --- reading and writing ---

bool write_all(Handle h, const void* data, size_t n) {
    const HANDLE os = os_handle(h);
    if (os == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const DWORD part = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD w = 0;
        if (!WriteFile(os, p, part, &w, nullptr)) {
            fail_errno();
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

bool pwrite_all(Handle h, const void* data, size_t n, int64_t pos) {
    const HANDLE os = os_handle(h);
    if (os == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const DWORD part = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
        DWORD w = 0;
        if (!WriteFile(os, p, part, &w, &at)) {
            fail_errno();
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        pos += w;
        n -= w;
    }
    return true;
}

bool pread_all(Handle h, void* data, size_t n, int64_t pos) {
    const HANDLE os = os_handle(h);
    if (os == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (pos < 0) {
        errno = EINVAL;
        return false;
    }
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const DWORD part = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
        DWORD r = 0;
        if (!ReadFile(os, p, part, &r, &at)) {
            const DWORD e = GetLastError();
            errno = e == ERROR_HANDLE_EOF ? EIO : errno_of(e);
            return false;
        }
        if (r == 0) {
            errno = EIO;  // the file ended sooner than its length said
            return false;
        }
        p += r;
        pos += r;
        n -= r;
    }
    return true;
}

int64_t read_some(Handle h, void* data, size_t n) {
    const HANDLE os = os_handle(h);
    if (os == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD r = 0;
    const DWORD part = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!ReadFile(os, data, part, &r, nullptr)) {
        if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) return 0;
        fail_errno();
        return -1;
    }
    return r;
}

bool sync(Handle h) {
    const HANDLE os = os_handle(h);
    if (os == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (FlushFileBuffers(os)) return true;
    // a handle that cannot be flushed (a console, a pipe) counts as done
    const DWORD e = GetLastError();
    if (e == ERROR_INVALID_FUNCTION || e == ERROR_INVALID_HANDLE || e == ERROR_ACCESS_DENIED) return true;
    errno = errno_of(e);
    return false;
}

bool set_mode(Handle h, uint32_t mode) {
    const HANDLE os = os_handle(h);
    if (os == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    // the one bit Windows keeps: read-only when the owner may not write
    FILE_BASIC_INFO bi{};
    if (!GetFileInformationByHandleEx(os, FileBasicInfo, &bi, sizeof bi)) {
        fail_errno();
        return false;
    }
    DWORD a = bi.FileAttributes;
    if (mode & 0200)
        a &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    else
        a |= FILE_ATTRIBUTE_READONLY;
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    if (a == bi.FileAttributes) return true;
    bi.FileAttributes = a;
    bi.CreationTime.QuadPart = bi.LastAccessTime.QuadPart = bi.LastWriteTime.QuadPart = bi.ChangeTime.QuadPart = 0;
    if (!SetFileInformationByHandle(os, FileBasicInfo, &bi, sizeof bi)) {
        fail_errno();
        return false;
    }
    return true;
}

// --- what a name stands for ---

bool info(const std::string& name, Info& out) { return info_at(name, out, false); }

bool info_followed(const std::string& name, Info& out) { return info_at(name, out, true); }

bool info_of(Handle h, Info& out) {
    const HANDLE os = os_handle(h);
    if (os == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return info_of_os(os, out);
}

bool remove(const std::string& name) {
    const std::wstring w = win32::wide_of_name(name);
    DWORD a = 0;
    if (!attributes(name, a)) return false;
    if (a & FILE_ATTRIBUTE_DIRECTORY) {
        if (!is_link(a)) {
            errno = EISDIR;
            return false;
        }
        if (!RemoveDirectoryW(w.c_str())) {  // a link to a folder: the link alone
            fail_errno();
            return false;
        }
        return true;
    }
    // a read-only file goes as on POSIX, where the folder's rights decide
    if ((a & FILE_ATTRIBUTE_READONLY) && !is_link(a)) SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (!DeleteFileW(w.c_str())) {
        fail_errno();
        if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(w.c_str(), a);
        return false;
    }
    return true;
}

bool rename(const std::string& from, const std::string& to) {
    if (!MoveFileExW(win32::wide_of_name(from).c_str(), win32::wide_of_name(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        fail_errno();
        return false;
    }
    return true;
}

std::string resolve_link(const std::string& name) {
    DWORD a = 0;
    if (!attributes(name, a) || !is_link(a)) return name;
    HANDLE h = CreateFileW(win32::wide_of_name(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return name;  // a dangling link or a loop: opening it fails later
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return name;
    std::wstring path(buf.data(), n);
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.compare(0, 4, L"\\\\?\\") == 0)
        path = path.substr(4);
    return win32::name_of_wide(path);
}

// --- folders ---

std::string make_private_folder(const std::string& name_template) {
    // the folder takes the access list of the folder it is made in: in the
    // user's temporary folder, the user's alone
    uint64_t state = unique_seed();
    std::string name = name_template;
    for (int tries = 0; tries < 1000; ++tries) {
        if (!next_unique(name, state)) return "";
        if (CreateDirectoryW(win32::wide_of_name(name).c_str(), nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
            fail_errno();
            return "";
        }
    }
    errno = EEXIST;
    return "";
}

void remove_folder(const std::string& path) {
    DWORD a = 0;
    if (!attributes(path, a) || !(a & FILE_ATTRIBUTE_DIRECTORY)) return;
    const std::wstring w = win32::wide_of_name(path);
    if (is_link(a)) return;  // never followed
    remove_tree(w, 0);
}

// --- the run's private folder ---
//
// Held by a handle that does not share deletion: while it is open, nobody
// can rename or remove the folder, so its path keeps leading to it, and a
// folder that cannot be opened without sharing is one a live run holds.

namespace {

HANDLE g_held = INVALID_HANDLE_VALUE;
std::string g_held_path;

HANDLE open_folder(const std::string& path, DWORD share) {
    return CreateFileW(win32::wide_of_name(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE, share, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The files in a folder no process holds (none has it open); false when it
// is held, is no plain folder, or holds anything but files.
bool unheld_files(const std::string& path, std::vector<std::string>& names) {
    DWORD a = 0;
    if (!attributes(path, a) || !(a & FILE_ATTRIBUTE_DIRECTORY) || is_link(a)) return false;
    HANDLE h = open_folder(path, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool plain = list_folder(path, names);
    for (const std::string& n : names) {
        DWORD na = 0;
        if (!attributes(path + "/" + n, na) || (na & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            plain = false;
    }
    CloseHandle(h);
    return plain;
}

void release_at_exit() { release_private_folder(); }

}  // namespace

bool safe_base(const std::string& path) {
    DWORD a = 0;
    // the user's temporary folder carries the user's own access list
    return !path.empty() && attributes(path, a) && (a & FILE_ATTRIBUTE_DIRECTORY) && !is_link(a);
}

bool hold_private_folder(const std::string& base, const std::string& prefix, std::string& path, std::string& access) {
    release_private_folder();
    const std::string made = make_private_folder(base + "/" + prefix + "XXXXXX");
    if (made.empty()) return false;
    g_held = open_folder(made, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (g_held == INVALID_HANDLE_VALUE) {
        fail_errno();
        const int err = errno;
        remove_folder(made);
        errno = err;
        return false;
    }
    g_held_path = made;
    static bool at_exit = false;
    if (!at_exit) at_exit = std::atexit(release_at_exit) == 0;
    path = access = made;
    return true;
}

void release_private_folder() {
    if (g_held == INVALID_HANDLE_VALUE) return;
    CloseHandle(g_held);
    g_held = INVALID_HANDLE_VALUE;
    remove_folder(g_held_path);
    g_held_path.clear();
}

bool unheld_folder_names(const std::string& base, const std::string& name, std::vector<std::string>& names) {
    return unheld_files(base + "/" + name, names);
}

bool remove_unheld_folder(const std::string& base, const std::string& name, const std::vector<std::string>& names) {
    std::vector<std::string> now, want = names;
    if (!unheld_files(base + "/" + name, now)) return false;
    std::sort(now.begin(), now.end());
    std::sort(want.begin(), want.end());
    if (now != want) return false;
    remove_folder(base + "/" + name);
    return true;
}

bool list_folder(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((win32::wide_of_name(path) + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;  // an empty drive root
        fail_errno();
        return false;
    }
    do {
        const std::wstring n = fd.cFileName;
        if (n != L"." && n != L"..") names.push_back(win32::name_of_wide(n));
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return true;
}

std::string current_folder() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
        if (n == 0) {
            fail_errno();
            return "";
        }
        if (n < buf.size()) return win32::name_of_wide(std::wstring(buf.data(), n));
        buf.resize(n + 1);
    }
}

bool change_folder(const std::string& path) {
    if (!SetCurrentDirectoryW(win32::wide_of_name(path).c_str())) {
        fail_errno();
        return false;
    }
    return true;
}

bool absolute_path(const std::string& path) {
    if (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/'))
        return true;
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

std::string temp_folder() {
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return "C:/Windows/Temp";
    std::wstring t(buf, n);
    while (t.size() > 3 && (t.back() == L'\\' || t.back() == L'/')) t.pop_back();
    std::string u = win32::name_of_wide(t);
    std::replace(u.begin(), u.end(), '\\', '/');
    return u;
}

// --- processes ---

int64_t process_id() { return static_cast<int64_t>(GetCurrentProcessId()); }

// --- links of other users, and the lock of several folders ---

// Windows lets only those with the right to make links make them (an
// administrator, or developer mode), and takes what the user may open as
// the user's own (fill above): every link counts as the user's.
bool resolve_own_link(const std::string& name, std::string& target) {
    target = resolve_link(name);
    return true;
}

namespace {
// A locked folder: the mutex named for it and the folder itself, open.
struct HeldFolder {
    HANDLE mutex, folder;
    uint64_t device, node;
};
std::vector<HeldFolder> g_folder_locks;

void release(const HeldFolder& h) {
    CloseHandle(h.mutex);
    CloseHandle(h.folder);
}

// Each lock is a named mutex of the session whose name is the folder's
// identity (its volume and file number), so it is the same for every name of
// the folder, and nothing appears in the folder. The folder is kept open
// while its lock is held, so its file number cannot pass to a new folder
// made after it was deleted (file systems hand a freed number out again at
// once), which would find itself locked by this process. The system drops
// both when the process ends, however it ends.
Lock lock_folders(const std::vector<std::string>& folders, std::string& failed) {
    std::vector<HeldFolder> taken;
    std::vector<HeldFolder> opened;
    auto give_up = [&](const std::string& path, Lock why, int err) {
        for (const HeldFolder& h : opened) release(h);
        failed = path;
        errno = err;
        return why;
    };
    for (const std::string& path : folders) {
        HANDLE folder = CreateFileW(win32::wide_of_name(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) {
            fail_errno();
            return give_up(path, Lock::Unsupported, errno);
        }
        Info here;
        if (!info_of_os(folder, here) || here.kind != Kind::Folder) {
            CloseHandle(folder);
            return give_up(path, Lock::Unsupported, ENOTDIR);
        }
        const HeldFolder* held = nullptr;
        for (const std::vector<HeldFolder>* set : {&taken, &g_folder_locks})
            for (const HeldFolder& h : *set)
                if (!held && h.device == here.device && h.node == here.node) held = &h;
        if (held) {
            CloseHandle(folder);
            const HeldFolder h = *held;
            if (std::none_of(taken.begin(), taken.end(), [&h](const HeldFolder& t) { return t.mutex == h.mutex; }))
                taken.push_back(h);
            continue;
        }
        wchar_t name[96];
        wsprintfW(name, L"Local\\dravelin-folder-%08lx-%08lx%08lx", static_cast<unsigned long>(here.device),
                  static_cast<unsigned long>(here.node >> 32), static_cast<unsigned long>(here.node & 0xFFFFFFFFu));
        HANDLE m = CreateMutexW(nullptr, FALSE, name);
        if (!m || GetLastError() == ERROR_ALREADY_EXISTS) {
            const bool busy = m != nullptr;
            if (m) CloseHandle(m);
            CloseHandle(folder);
            return give_up(path, busy ? Lock::Busy : Lock::Unsupported, busy ? EWOULDBLOCK : ENOLCK);
        }
        opened.push_back({m, folder, here.device, here.node});
        taken.push_back(opened.back());
    }
    for (const HeldFolder& h : g_folder_locks)
        if (std::none_of(taken.begin(), taken.end(), [&h](const HeldFolder& t) { return t.mutex == h.mutex; }))
            release(h);
    g_folder_locks = taken;
    return Lock::Held;
}

// The folder part of a path, with a drive's root kept whole ("C:\\").
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0 || path[slash - 1] == ':') return path.substr(0, slash + 1);
    return path.substr(0, slash);
}
}  // namespace

Lock lock_current_folder() {
    std::string failed;
    return lock_folders({"."}, failed);
}

Lock lock_folders_of(const std::vector<std::string>& names, std::string& folder) {
    std::vector<std::string> folders;
    for (const std::string& name : names) folders.push_back(folder_of(resolve_link(name)));
    return lock_folders(folders, folder);
}

}  // namespace files

// --- names ---

std::wstring win32::wide_of_name(const std::string& name) {
    if (name.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (n <= 0) return win32::wide_of_ansi(name);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), w.data(), n);
    return w;
}

std::string win32::name_of_wide(const std::wstring& name) {
    if (name.empty()) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring win32::wide_of_ansi(const std::string& ansi) {
    std::wstring out;
    out.reserve(ansi.size());
    for (const char ch : ansi) {
        const uint32_t cp = psf::ansi_to_unicode(static_cast<uint8_t>(ch));
        out += static_cast<wchar_t>(cp == 0 && ch != 0 ? 0xFFFD : cp);
    }
    return out;
}
