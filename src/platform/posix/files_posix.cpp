// SPDX-License-Identifier: GPL-2.0-or-later
// The file service on POSIX: file channels and the file-system calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "platform/channels.h"
#include "platform/files.h"
#include "platform/files_system.h"

namespace files {

bool open(int32_t ch, const std::string& name, Mode mode) {
    if (!channel_free(ch)) return false;
    int flags = 0;
    const char* fmode = "rb";
    switch (mode) {
        case READ:
            flags = O_RDONLY;
            fmode = "rb";
            break;
        case READWRITE:
            flags = O_RDWR | O_NOFOLLOW;
            fmode = "r+b";
            break;
        case WRITE:
            flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
            fmode = "wb";
            break;
        case APPEND:
            flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
            fmode = "ab";
            break;
    }
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::FILE* f = ::fdopen(fd, fmode);
    if (!f) {
        ::close(fd);
        return false;
    }
    take_channel(ch, f);
    return true;
}

}  // namespace files

bool files::exists(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0;
}

namespace files {
namespace {

void fill(const struct stat& st, Info& out) {
    out.kind = S_ISREG(st.st_mode)   ? Kind::File
               : S_ISDIR(st.st_mode) ? Kind::Folder
               : S_ISLNK(st.st_mode) ? Kind::Link
                                     : Kind::Other;
    out.size = st.st_size;
    out.mode = st.st_mode & 07777;
    out.links = st.st_nlink;
    out.ours = st.st_uid == ::geteuid();
    out.device = st.st_dev;
    out.node = st.st_ino;
}

// Removes the folder `name` in the open folder `parent` with the files in
// it, when it is a folder of ours.
void remove_folder_at(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") ::unlinkat(fd, n.c_str(), 0);
    }
    ::closedir(d);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

Handle create_fresh(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) return kNoHandle;
    return create_new(name);
}

Handle create_new(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

Handle create_unique(std::string& name_template) { return ::mkostemp(name_template.data(), O_CLOEXEC); }

Handle open_read(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

Handle open_update(const std::string& name) { return ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC); }

bool can_write(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

Handle handle_of(int32_t channel) {
    std::FILE* f = handle(channel);
    return f ? ::fileno(f) : kNoHandle;
}

bool close_handle(Handle h) { return ::close(h) == 0; }

namespace {
// Moves n bytes in steps of step(done, left), which reads or writes at
// most left bytes at p + done and answers as read(2) or write(2) do: a
// signal retries, an error fails, and a step that moves nothing fails with
// at_zero (a full disk for a write, a file that ended too soon for a read).
template <class Step>
bool move_all(size_t n, int at_zero, Step step) {
    size_t done = 0;
    while (done < n) {
        const ssize_t m = step(done, n - done);
        if (m < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (m == 0) {
            errno = at_zero;
            return false;
        }
        done += static_cast<size_t>(m);
    }
    return true;
}
}  // namespace

bool write_all(Handle h, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    return move_all(n, ENOSPC, [&](size_t done, size_t left) { return ::write(h, p + done, left); });
}

bool pwrite_all(Handle h, const void* data, size_t n, int64_t pos) {
    const char* p = static_cast<const char*>(data);
    return move_all(n, ENOSPC, [&](size_t done, size_t left) {
        return ::pwrite(h, p + done, left, static_cast<off_t>(pos + static_cast<int64_t>(done)));
    });
}

bool pread_all(Handle h, void* data, size_t n, int64_t pos) {
    char* p = static_cast<char*>(data);
    return move_all(n, EIO, [&](size_t done, size_t left) {
        return ::pread(h, p + done, left, static_cast<off_t>(pos + static_cast<int64_t>(done)));
    });
}

int64_t read_some(Handle h, void* data, size_t n) {
    for (;;) {
        const ssize_t r = ::read(h, data, n);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

bool sync(Handle h) { return ::fsync(h) == 0 || errno == EINVAL; }

bool set_mode(Handle h, uint32_t mode) { return ::fchmod(h, static_cast<mode_t>(mode & 07777)) == 0; }

bool info(const std::string& name, Info& out) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return false;
    fill(st, out);
    return true;
}

bool info_followed(const std::string& name, Info& out) {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return false;
    fill(st, out);
    return true;
}

bool info_of(Handle h, Info& out) {
    struct stat st;
    if (::fstat(h, &st) != 0) return false;
    fill(st, out);
    return true;
}

bool remove(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

namespace {

// Follows the symbolic links from the name one by one, relative targets
// taken from the link's folder, to the name of what the last one points to.
// With own_only, a link of another user ends the walk (false) there.
bool follow_links(const std::string& name, bool own_only, std::string& path) {
    path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (own_only && st.st_uid != ::geteuid()) {
            errno = EACCES;
            return false;
        }
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) return true;
        std::string to(buf.data(), static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        if (to.empty() || to[0] != '/') to = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + to;
        path = to;
    }
    return true;
}

}  // namespace

std::string resolve_link(const std::string& name) {
    std::string path;
    follow_links(name, false, path);
    return path;
}

std::string make_private_folder(const std::string& name_template) {
    std::string name = name_template;
    if (!::mkdtemp(name.data())) return "";
    return name;
}

void remove_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    remove_folder_at(fd, name);
    ::close(fd);
}

bool list_folder(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return true;
}

std::string current_folder() {
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return buf.data();
        if (errno != ERANGE || buf.size() > (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
}

bool change_folder(const std::string& path) { return ::chdir(path.c_str()) == 0; }

bool absolute_path(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string temp_folder() { return "/tmp"; }

// --- the run's private folder ---

namespace {

struct Held {
    int base = -1;    // the folder it was made in
    int folder = -1;  // the private folder, locked while held
    std::string name, path, access;
};
Held g_held;

// Opens base/name as a folder of ours, never through a link.
int open_folder_at(int base, const std::string& name) {
    return ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool same_file(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The plain files in an open folder; false when it holds anything else or
// cannot be read.
bool plain_files_in(int folder, std::vector<std::string>& names) {
    names.clear();
    const int dup = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return false;
    DIR* d = ::fdopendir(dup);
    if (!d) {
        ::close(dup);
        return false;
    }
    ::rewinddir(d);
    bool plain = true;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st;
        if (::fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) plain = false;
        names.push_back(n);
    }
    ::closedir(d);
    return plain;
}

// base/name opened and locked when it is a private folder that no process
// holds; -1 otherwise. The lock goes with the descriptor.
int open_unheld(const std::string& base, const std::string& name, int& base_fd) {
    base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return -1;
    const int fd = open_folder_at(base_fd, name);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) == 0700 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    ::close(base_fd);
    base_fd = -1;
    return -1;
}

void release_at_exit() { release_private_folder(); }

}  // namespace

bool safe_base(const std::string& path) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

bool hold_private_folder(const std::string& base, const std::string& prefix, std::string& path, std::string& access) {
    release_private_folder();
    const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return false;
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t state = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(&state);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state ^= static_cast<uint64_t>(now.tv_nsec) << 20 ^ static_cast<uint64_t>(now.tv_sec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            name += kChars[(state >> 33) % (sizeof kChars - 1)];
        }
        if (::mkdirat(base_fd, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        const int fd = open_folder_at(base_fd, name);
        struct stat st;
        // what was made is ours, 0700 (whatever the umask) and locked, or it goes again
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::fchmod(fd, 0700) != 0 ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            ::unlinkat(base_fd, name.c_str(), AT_REMOVEDIR);
            ::close(base_fd);
            errno = err;
            return false;
        }
        g_held.base = base_fd;
        g_held.folder = fd;
        g_held.name = name;
        g_held.path = (base.size() > 1 && base.back() == '/' ? base.substr(0, base.size() - 1) : base) + "/" + name;
        // the kernel's name of the open folder, where it has one that leads there
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        struct stat via;
        g_held.access =
            ::stat(proc.c_str(), &via) == 0 && via.st_dev == st.st_dev && via.st_ino == st.st_ino ? proc : g_held.path;
        static bool at_exit = false;
        if (!at_exit) at_exit = std::atexit(release_at_exit) == 0;
        path = g_held.path;
        access = g_held.access;
        return true;
    }
    const int err = errno;
    ::close(base_fd);
    errno = err;
    return false;
}

void release_private_folder() {
    if (g_held.folder < 0) return;
    std::vector<std::string> names;
    plain_files_in(g_held.folder, names);
    for (const std::string& n : names) ::unlinkat(g_held.folder, n.c_str(), 0);
    // the name in the base is removed only while it still is the held folder
    const int now = open_folder_at(g_held.base, g_held.name);
    if (now >= 0) {
        if (same_file(now, g_held.folder)) ::unlinkat(g_held.base, g_held.name.c_str(), AT_REMOVEDIR);
        ::close(now);
    }
    ::close(g_held.folder);
    ::close(g_held.base);
    g_held = Held{};
}

bool unheld_folder_names(const std::string& base, const std::string& name, std::vector<std::string>& names) {
    int base_fd = -1;
    const int fd = open_unheld(base, name, base_fd);
    if (fd < 0) return false;
    const bool ok = plain_files_in(fd, names);
    ::close(fd);
    ::close(base_fd);
    return ok;
}

bool remove_unheld_folder(const std::string& base, const std::string& name, const std::vector<std::string>& names) {
    int base_fd = -1;
    const int fd = open_unheld(base, name, base_fd);
    if (fd < 0) return false;
    std::vector<std::string> now, want = names;
    bool ok = plain_files_in(fd, now);
    std::sort(now.begin(), now.end());
    std::sort(want.begin(), want.end());
    if (ok && now == want) {
        for (const std::string& n : now) ok = ::unlinkat(fd, n.c_str(), 0) == 0 && ok;
        const int again = open_folder_at(base_fd, name);
        ok = ok && again >= 0 && same_file(again, fd) && ::unlinkat(base_fd, name.c_str(), AT_REMOVEDIR) == 0;
        if (again >= 0) ::close(again);
    } else {
        ok = false;
    }
    ::close(fd);
    ::close(base_fd);
    return ok;
}

int64_t process_id() { return ::getpid(); }

// --- links of other users, and the lock of several folders ---

bool resolve_own_link(const std::string& name, std::string& target) {
    if (follow_links(name, true, target)) return true;
    target = name;
    return false;
}

namespace {
// The folders this process holds locked, each open with its lock.
std::vector<int> g_folder_locks;

bool same_folder(int a, const struct stat& b) {
    struct stat st;
    return ::fstat(a, &st) == 0 && st.st_nlink > 0 && st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

// An advisory lock on each folder itself, so that no file of its own appears
// there. A folder held already is not locked again: a second open of it
// would find it locked by the first.
Lock lock_folders(const std::vector<std::string>& folders, std::string& failed) {
    std::vector<int> taken, opened;
    auto give_up = [&](const std::string& path, Lock why, int err) {
        for (int fd : opened) ::close(fd);
        failed = path;
        errno = err;
        return why;
    };
    for (const std::string& path : folders) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return give_up(path, Lock::Unsupported, errno);
        struct stat here;
        if (::fstat(fd, &here) != 0) {
            const int err = errno;
            ::close(fd);
            return give_up(path, Lock::Unsupported, err);
        }
        int held = -1;
        for (const std::vector<int>* set : {&taken, &g_folder_locks})
            for (int h : *set)
                if (held < 0 && same_folder(h, here)) held = h;
        if (held >= 0) {
            ::close(fd);
            if (std::find(taken.begin(), taken.end(), held) == taken.end()) taken.push_back(held);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return give_up(path, err == EWOULDBLOCK ? Lock::Busy : Lock::Unsupported, err);
        }
        opened.push_back(fd);
        taken.push_back(fd);
    }
    for (int fd : g_folder_locks)
        if (std::find(taken.begin(), taken.end(), fd) == taken.end()) ::close(fd);
    g_folder_locks = taken;
    return Lock::Held;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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
