// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the store's ZIP reader, over an archive held in a memory file
// and unpacking into another, so nothing is written into any folder. The
// input is read as an archive, and also packed by the writer and read back.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/storefiles.h"
#include "store/zipfile.h"

namespace {

const int in_fd = ::memfd_create("fuzz-zip-archive", MFD_CLOEXEC);
const int out_fd = ::memfd_create("fuzz-zip-member", MFD_CLOEXEC);

void load(const void* data, size_t size) {
    if (in_fd < 0 || out_fd < 0 || ::ftruncate(in_fd, 0) != 0 || ::ftruncate(out_fd, 0) != 0 ||
        ::lseek(out_fd, 0, SEEK_SET) != 0 || ::pwrite(in_fd, data, size, 0) != static_cast<ssize_t>(size))
        __builtin_trap();
}

// What was unpacked into the member file.
std::string unpacked() {
    const off_t n = ::lseek(out_fd, 0, SEEK_END);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0 && !store::pread_all(out_fd, s.data(), s.size(), 0)) __builtin_trap();
    return s;
}

// Reads the archive in the memory file; the member's bytes when it is sound.
UnzipResult read_archive(size_t archive_size, std::string& member) {
    zipfile::Member m;
    UnzipResult r = zipfile::find_member(in_fd, m);
    if (r != UnzipResult::Ok) return r;
    if (m.size > kUnzipLimit || m.data_at < 30 || m.data_at + m.packed_size > static_cast<int64_t>(archive_size))
        __builtin_trap();
    r = zipfile::copy_member(in_fd, m, out_fd);
    member = unpacked();
    if (member.size() > m.size) __builtin_trap();  // never more than the stated size
    if (r == UnzipResult::Ok) {
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(member.data()), static_cast<uInt>(member.size()));
        if (member.size() != m.size || crc != m.crc) __builtin_trap();
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string member;
    load(data, size);
    const UnzipResult r = read_archive(size, member);
    if (r == UnzipResult::WriteFailed || r == UnzipResult::NoArchive) __builtin_trap();

    // the writer's archive of the input reads back as the input
    std::string zip;
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!zipfile::make_archive("FUZZ.MID", input, zip)) __builtin_trap();
    load(zip.data(), zip.size());
    if (read_archive(zip.size(), member) != UnzipResult::Ok || member != input) __builtin_trap();
    return 0;
}
