// File helpers shared by the internal file store.
#include "store/storefiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace store {

int create_fresh(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) return -1;
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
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

bool pread_all(int fd, void* data, size_t n, long long pos) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(pos));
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

bool entry_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 12 || name == "." || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 32 || c == 0xFF || c == '/' || c == '\\') return false;
    return true;
}

std::string reason(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return "the disk is full.";
        case EROFS: return "the disk is read-only.";
        case EACCES:
        case EPERM: return "permission denied (is the folder or the file read-only?).";
        case ENOENT: return "the file does not exist.";
        case ELOOP: return "it is a symbolic link, which is never written through.";
        case EISDIR: return "it is a folder, not a file.";
        default: return std::string(std::strerror(err)) + ".";
    }
}

}  // namespace store
