// SPDX-License-Identifier: GPL-2.0-or-later
// The file service on POSIX: file channels and the file-system calls.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/files_system.h"

namespace files {
namespace {
std::FILE* g_channel[kChannels + 1] = {};
}

bool open(int32_t ch, const std::string& name, Mode mode) {
    if (ch < 1 || ch > kChannels || g_channel[ch]) return false;
    int flags = 0;
    const char* fmode = "rb";
    switch (mode) {
        case READ: flags = O_RDONLY; fmode = "rb"; break;
        case READWRITE: flags = O_RDWR | O_NOFOLLOW; fmode = "r+b"; break;
        case WRITE: flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW; fmode = "wb"; break;
        case APPEND: flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW; fmode = "ab"; break;
    }
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::FILE* f = ::fdopen(fd, fmode);
    if (!f) {
        ::close(fd);
        return false;
    }
    g_channel[ch] = f;
    return true;
}

void close(int32_t ch) {
    if (ch < 1 || ch > kChannels || !g_channel[ch]) return;
    std::fclose(g_channel[ch]);
    g_channel[ch] = nullptr;
}

bool is_open(int32_t ch) { return ch >= 1 && ch <= kChannels && g_channel[ch] != nullptr; }

std::FILE* handle(int32_t ch) { return is_open(ch) ? g_channel[ch] : nullptr; }

void close_all() {
    for (int32_t ch = 1; ch <= kChannels; ++ch) close(ch);
}

}  // namespace files

bool files::exists(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0;
}

namespace files {
namespace {

void fill(const struct stat& st, Info& out) {
    out.kind = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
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

int g_folder_lock = -1;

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

bool write_all(Handle h, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(h, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool pwrite_all(Handle h, const void* data, size_t n, int64_t pos) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(h, p, n, static_cast<off_t>(pos));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        pos += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool pread_all(Handle h, void* data, size_t n, int64_t pos) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::pread(h, p, n, static_cast<off_t>(pos));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) {
            errno = EIO;  // the file ended sooner than its length said
            return false;
        }
        p += r;
        pos += r;
        n -= static_cast<size_t>(r);
    }
    return true;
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

std::string resolve_link(const std::string& name) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) return path;
        std::string to(buf.data(), static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        if (to.empty() || to[0] != '/') to = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + to;
        path = to;
    }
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

Lock lock_current_folder() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Lock::Unsupported;  // a folder that cannot be opened cannot be locked either
    struct stat held, here;
    if (g_folder_lock >= 0 && ::fstat(g_folder_lock, &held) == 0 && ::fstat(fd, &here) == 0 && held.st_nlink > 0 &&
        held.st_dev == here.st_dev && held.st_ino == here.st_ino) {
        ::close(fd);  // this process holds it already
        return Lock::Held;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return err == EWOULDBLOCK ? Lock::Busy : Lock::Unsupported;
    }
    if (g_folder_lock >= 0) ::close(g_folder_lock);
    g_folder_lock = fd;
    return Lock::Held;
}

int64_t process_id() { return ::getpid(); }

bool process_alive(int64_t pid) { return pid > 0 && !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH); }

}  // namespace files
