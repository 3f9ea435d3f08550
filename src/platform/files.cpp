// File channels.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
