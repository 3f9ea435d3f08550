// SPDX-License-Identifier: GPL-2.0-or-later
// The internal file container: a chain of entries appended to the program
// file, each a ZIP archive followed by its length, a 0x00 and its name, the
// chain opened by one 0xFF and closed by "ZokI". Entries have no header, so
// the chain is walked from the end of the file towards its start.
//
// A signed Windows program file carries its certificate table after
// everything else, where the signing tool put it; the chain then ends where
// that table begins.
#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/shutdown.h"
#include "state/globals.h"
#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/platform.h"
#include "store/store.h"
#include "store/storefiles.h"
#include "text/text.h"

namespace {

// Reads the bytes of the trailer by their offset from the end of the file
// (offset 1 is the last byte), a small block at a time: the walk touches a
// dozen bytes per entry and then jumps over the entry's archive.
class Trailer {
public:
    Trailer(files::Handle fd, int64_t size) : fd_(fd), size_(size) {}

    // The byte at offset k, or -1 when the offset lies outside the file.
    // A read error is reported through ok().
    int at(int64_t k) {
        const int64_t pos = size_ - k;
        if (k < 1 || pos < 0) return -1;
        if (pos < start_ || pos >= start_ + len_) {
            const int64_t from = pos >= kBlock - 1 ? pos - (kBlock - 1) : 0;
            len_ = pos - from + 1;
            start_ = from;
            if (!store::pread_all(fd_, buf_, static_cast<size_t>(len_), from)) {
                err_ = errno;
                len_ = 0;
                return -1;
            }
        }
        return buf_[pos - start_];
    }
    int error() const { return err_; }

private:
    static constexpr int64_t kBlock = 64;
    files::Handle fd_;
    int64_t size_;
    unsigned char buf_[kBlock];
    int64_t start_ = 0, len_ = 0;
    int err_ = 0;
};

uint32_t le32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// Where the chain ends in a file of `size` bytes: the file's end, or for a
// Windows program file whose certificate table (named by its security
// directory) ends the file, the table's start, less the zero bytes the
// signing tool puts before the table to align it to 8 bytes.
int64_t chain_end(files::Handle fd, int64_t size) {
    unsigned char dos[64];
    if (size < 64 || !store::pread_all(fd, dos, sizeof dos, 0) || dos[0] != 'M' || dos[1] != 'Z') return size;
    const int64_t pe = le32(dos + 0x3C);
    // the PE signature, the file header (20 bytes) and the optional
    // header's magic
    unsigned char head[26];
    if (pe + static_cast<int64_t>(sizeof head) > size || !store::pread_all(fd, head, sizeof head, pe) ||
        head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0)
        return size;
    const uint32_t magic = static_cast<uint32_t>(head[24]) | static_cast<uint32_t>(head[25]) << 8;
    // the directories' count and the security directory (the fifth)
    int64_t count_at = 0;
    if (magic == 0x20B)
        count_at = pe + 24 + 108;  // PE32+
    else if (magic == 0x10B)
        count_at = pe + 24 + 92;  // PE32
    else
        return size;
    unsigned char dirs[4 + 5 * 8];
    if (count_at + static_cast<int64_t>(sizeof dirs) > size || !store::pread_all(fd, dirs, sizeof dirs, count_at) ||
        le32(dirs) < 5)
        return size;
    const int64_t table = le32(dirs + 4 + 4 * 8), table_size = le32(dirs + 4 + 4 * 8 + 4);
    if (table == 0 || table_size == 0 || table + table_size != size) return size;
    int64_t end = table;
    unsigned char pad[8];
    const int64_t from = end >= 8 ? end - 8 : 0;
    if (!store::pread_all(fd, pad, static_cast<size_t>(end - from), from)) return size;
    for (int n = 0; n < 7 && end - from - 1 >= 0 && pad[end - from - 1] == 0; ++n) --end;
    return end;
}

[[noreturn]] void error_box_end(const std::string& text, int32_t ch) {
    files::close(ch);
    platform::current().message_box(text, "ERROR");
    core::save_session();
    platform::end_program(1);
}

[[noreturn]] void error_box_shutdown(const std::string& text, int32_t ch) {
    files::close(ch);
    platform::current().message_box(text, "ERROR");
    core::save_session();
    SHUTDOWN(1);  // a failure, not a normal end
}

[[noreturn]] void read_failed(const std::string& p, int32_t ch, int err) {
    files::close(ch);
    core::fatal_text(p + "\rcannot be read:\r" + store::reason(err));
}

}  // namespace

void LOADINTERNAL(std::string name) {
    // a development run takes the archives from the current directory
    if (core::listing_internal == 0 && DEBUG) return;

    const std::string p = core::prog_file();
    if (!files::exists(p)) {
        platform::current().message_box(p + "\r has not been compiled yet!", "ERROR");
        platform::end_program(1);
    }
    const int32_t pch = FF();
    if (!files::open(pch, p, files::READ))
        core::fatal_text(p + "\rcannot be opened for reading:\r" + store::reason(errno));
    const files::Handle fd = files::handle_of(pch);
    files::Info st;
    if (!files::info_of(fd, st)) read_failed(p, pch, errno);
    const int64_t size = chain_end(fd, st.size);

    char magic[4] = {};
    if (size >= 4 && !store::pread_all(fd, magic, 4, size - 4)) read_failed(p, pch, errno);
    if (size < 4 || magic[0] != 'Z' || magic[1] != 'o' || magic[2] != 'k' || magic[3] != 'I')
        error_box_end(p + "\rContains No Internal Files!", pch);

    const std::string wanted = text::lcase(name);
    const std::string corrupt = p + "\rFile Corrupt!";
    Trailer t(fd, size);
    int64_t k = 5;  // the last byte of the last entry's name
    int32_t shown = 0;

    for (;;) {
        // the name, read backwards up to its separator
        std::string got;
        for (;;) {
            const int b = t.at(k);
            if (b < 0) {
                if (t.error()) read_failed(p, pch, t.error());
                error_box_shutdown(corrupt, pch);  // ran off the start of the file
            }
            if (b == 0xFF) {
                // the start marker: every entry has been seen
                files::close(pch);
                if (core::listing_internal == 1) return;
                error_box_shutdown("Inside>" + p + "\r" + wanted + "\rFile Not Found!\r(Check Directory)", pch);
            }
            if (b != 0) {
                got.insert(got.begin(), text::lcase(std::string(1, static_cast<char>(b)))[0]);
                if (got.size() > 12) error_box_shutdown(corrupt, pch);
            }
            ++k;
            if (b == 0) break;
        }
        // a name that is no plain file name would be written outside the
        // current directory, or not at all
        if (!store::entry_name_ok(got)) error_box_shutdown(corrupt, pch);

        // the length, little-endian, in the four bytes before the separator
        uint32_t len = 0;
        for (int64_t i = 0; i < 4; ++i) {
            const int b = t.at(k + i);
            if (b < 0) {
                if (t.error()) read_failed(p, pch, t.error());
                error_box_shutdown(corrupt, pch);
            }
            len |= static_cast<uint32_t>(b) << (8 * (3 - i));
        }
        k += static_cast<int64_t>(len) + 4;
        // offset k - 1 is the archive's first byte; the byte before it (the
        // previous name or the start marker) must lie inside the file
        if (size - k < 0) error_box_shutdown(corrupt, pch);

        if (core::listing_internal == 1) {
            platform::current().text_line(got);
            if (++shown == 10) platform::current().text_wait_key();
        }
        if (got != wanted) continue;

        // found: copy the archive into a fresh file of the stored name, in
        // the run's private folder
        const std::string path = store::asset_file(got);
        const files::Handle out = store::create_fresh(path);
        if (out == files::kNoHandle) {
            const int err = errno;
            files::close(pch);
            core::fatal_text(store::cannot_write(got, err));
        }
        std::vector<char> buffer(kCopyBlock);
        int64_t pos = size - (k - 1);
        int64_t left = len;
        while (left > 0) {
            const int64_t block = left < kCopyBlock ? left : kCopyBlock;
            if (!store::pread_all(fd, buffer.data(), static_cast<size_t>(block), pos)) {
                const int err = errno;
                files::close_handle(out);
                files::remove(path);
                read_failed(p, pch, err);
            }
            if (!store::write_all(out, buffer.data(), static_cast<size_t>(block))) {
                const int err = errno;
                files::close_handle(out);
                files::remove(path);
                files::close(pch);
                core::fatal_text(store::cannot_write(got, err));
            }
            pos += block;
            left -= block;
        }
        if (!files::close_handle(out)) {
            const int err = errno;
            files::remove(path);
            files::close(pch);
            core::fatal_text(store::cannot_write(got, err));
        }
        files::close(pch);
        return;
    }
}

void LISTINTERNAL() {
    core::listing_internal = 1;
    LOADINTERNAL("");  // no entry is named "", so every name is shown
    core::listing_internal = 0;
    platform::current().text_wait_key();
    platform::end_program(0);
}
