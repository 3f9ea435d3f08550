// SPDX-License-Identifier: GPL-2.0-or-later
// The running program file on a POSIX system.
#include "platform/posix/program_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"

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

void posix::read_program_file_ahead() {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    Elf64_Ehdr h{};
    struct stat st {};
    if (::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) &&
        std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == ELFCLASS64 && ::fstat(fd, &st) == 0) {
        const uint64_t image = h.e_shoff + uint64_t(h.e_shnum) * h.e_shentsize;
        if (image < static_cast<uint64_t>(st.st_size))
            ::posix_fadvise(fd, static_cast<off_t>(image), st.st_size - static_cast<off_t>(image), POSIX_FADV_WILLNEED);
    }
    ::close(fd);
}
