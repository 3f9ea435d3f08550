// SPDX-License-Identifier: GPL-2.0-or-later
// The internal file container: a chain of entries appended to the program
// file, each a ZIP archive followed by its length, a 0x00 and its name, the
// chain opened by one 0xFF and closed by "ZokI". Entries have no header, so
// the chain is walked from the end of the file towards its start.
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
    if (!files::open(pch, p, files::READ)) core::fatal_text(p + "\rcannot be opened for reading:\r" + store::reason(errno));
    const files::Handle fd = files::handle_of(pch);
    files::Info st;
    if (!files::info_of(fd, st)) read_failed(p, pch, errno);
    const int64_t size = st.size;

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
