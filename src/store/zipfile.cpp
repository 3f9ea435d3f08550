// SPDX-License-Identifier: GPL-2.0-or-later
// One-member ZIP archives, read and written over zlib.
#include "store/zipfile.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files_system.h"
#include "store/storefiles.h"

namespace zipfile {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
constexpr size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22;
constexpr size_t kMaxComment = 0xFFFF;

// general purpose flags
constexpr uint16_t kEncrypted = 1 << 0, kDescriptor = 1 << 3, kStrongEncryption = 1 << 6, kHiddenDirectory = 1 << 13;
constexpr uint16_t kMaximum = 1 << 1;  // deflate: maximum compression

constexpr uint16_t kStored = 0, kDeflated = 8;
constexpr uint16_t kVersion = 20;  // 2.0: deflate; made on MS-DOS (host 0)

uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }

void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// The fields local header and central directory entry share, from "version
// needed" to the extra field's length.
void common_fields(std::string& s, uint16_t name_len, uint32_t crc, uint32_t packed, uint32_t size) {
    put16(s, kVersion);
    put16(s, kMaximum);
    put16(s, kDeflated);
    put16(s, kDosTime);
    put16(s, kDosDate);
    put32(s, crc);
    put32(s, packed);
    put32(s, size);
    put16(s, name_len);
    put16(s, 0);  // no extra field
}

// zlib takes at most 4 GiB - 1 bytes a call
constexpr size_t kDeflateChunk = 1 << 20;

bool deflate_all(const std::string& data, std::string& packed) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    packed.clear();
    std::vector<unsigned char> out(std::min<size_t>(kDeflateChunk, deflateBound(&zs, data.size())));
    size_t fed = 0;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        if (zs.avail_in == 0 && fed < data.size()) {
            const size_t n = std::min(kDeflateChunk, data.size() - fed);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
            zs.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        ret = deflate(&zs, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) break;
        packed.append(reinterpret_cast<const char*>(out.data()), out.size() - zs.avail_out);
    }
    deflateEnd(&zs);
    return ret == Z_STREAM_END;
}

uint32_t crc_of(const std::string& data) {
    uLong crc = crc32(0, nullptr, 0);
    for (size_t at = 0; at < data.size(); at += kDeflateChunk) {
        const size_t n = std::min(kDeflateChunk, data.size() - at);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(n));
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace

bool make_archive(const std::string& member, const std::string& data, std::string& archive) {
    // 0xFFFFFFFF in a size field means "see the 64-bit extension"
    if (member.size() > 0xFFFF || data.size() >= 0xFFFFFFFFu) return false;
    std::string packed;
    if (!deflate_all(data, packed) || packed.size() >= 0xFFFFFFFFu) return false;
    const uint32_t crc = crc_of(data), psize = static_cast<uint32_t>(packed.size()),
                   size = static_cast<uint32_t>(data.size());
    const uint16_t name_len = static_cast<uint16_t>(member.size());

    std::string local;
    put32(local, kLocalSig);
    common_fields(local, name_len, crc, psize, size);
    local += member;

    std::string central;
    put32(central, kCentralSig);
    put16(central, kVersion);  // made by
    common_fields(central, name_len, crc, psize, size);
    put16(central, 0);  // no comment
    put16(central, 0);  // first disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, 0);  // the local header stands at the start
    central += member;

    const uint64_t central_at = local.size() + packed.size();
    if (central_at + central.size() + kEndSize > 0xFFFFFFFFu) return false;

    std::string end;
    put32(end, kEndSig);
    put16(end, 0);  // this disk
    put16(end, 0);  // the disk of the central directory
    put16(end, 1);  // members on this disk
    put16(end, 1);  // members in all
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(central_at));
    put16(end, 0);  // no comment

    archive = local;
    archive += packed;
    archive += central;
    archive += end;
    return true;
}

UnzipResult find_member(files::Handle fd, Member& m) {
    files::Info st;
    if (!files::info_of(fd, st) || st.size < static_cast<int64_t>(kEndSize)) return UnzipResult::BadArchive;
    const int64_t file_size = st.size;

    // The end record is the last 22 bytes but for a comment of up to 65,535
    // bytes; its comment length must reach exactly to the end of the file.
    const size_t tail_len = static_cast<size_t>(std::min<int64_t>(file_size, kEndSize + kMaxComment));
    const int64_t tail_at = file_size - static_cast<int64_t>(tail_len);
    std::vector<unsigned char> tail(tail_len);
    if (!store::pread_all(fd, tail.data(), tail_len, tail_at)) return UnzipResult::BadArchive;
    const unsigned char* end = nullptr;
    for (size_t i = tail_len - kEndSize + 1; i-- > 0;) {
        if (get32(&tail[i]) == kEndSig && static_cast<size_t>(get16(&tail[i + 20])) == tail_len - kEndSize - i) {
            end = &tail[i];
            break;
        }
    }
    if (!end) return UnzipResult::BadArchive;
    const int64_t end_at = tail_at + (end - tail.data());

    const uint16_t disk = get16(end + 4), central_disk = get16(end + 6), here = get16(end + 8), total = get16(end + 10);
    const uint32_t central_size = get32(end + 12), central_at = get32(end + 16);
    // one disk, one member; 0xFFFF and 0xFFFFFFFF would send the reader to
    // the 64-bit extension, which one small member never needs
    if (disk != 0 || central_disk != 0 || here != 1 || total != 1) return UnzipResult::BadArchive;
    if (central_size == 0xFFFFFFFFu || central_at == 0xFFFFFFFFu) return UnzipResult::BadArchive;
    if (central_size < kCentralSize || static_cast<int64_t>(central_at) + central_size > end_at)
        return UnzipResult::BadArchive;

    unsigned char c[kCentralSize];
    if (!store::pread_all(fd, c, kCentralSize, central_at) || get32(c) != kCentralSig) return UnzipResult::BadArchive;
    const uint16_t flags = get16(c + 8), method = get16(c + 10);
    const uint32_t crc = get32(c + 16), packed = get32(c + 20), size = get32(c + 24);
    const uint16_t name_len = get16(c + 28), extra_len = get16(c + 30), comment_len = get16(c + 32),
                   first_disk = get16(c + 34);
    const uint32_t local_at = get32(c + 42);
    // the directory holds this one entry and nothing else
    if (kCentralSize + name_len + extra_len + comment_len != central_size) return UnzipResult::BadArchive;
    if (flags & (kEncrypted | kStrongEncryption | kHiddenDirectory)) return UnzipResult::BadArchive;
    if (method != kStored && method != kDeflated) return UnzipResult::BadArchive;
    if (packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu || local_at == 0xFFFFFFFFu || first_disk != 0)
        return UnzipResult::BadArchive;
    if (method == kStored && packed != size) return UnzipResult::BadArchive;

    unsigned char l[kLocalSize];
    if (!store::pread_all(fd, l, kLocalSize, local_at) || get32(l) != kLocalSig) return UnzipResult::BadArchive;
    const uint16_t local_flags = get16(l + 6);
    if ((local_flags & (kEncrypted | kStrongEncryption)) || get16(l + 8) != method) return UnzipResult::BadArchive;
    // Without a data descriptor the local header states CRC and sizes too; a
    // size of 0xFFFFFFFF there only points to a 64-bit field of its own (zip
    // writes that when it reads a pipe), the central directory's size counts.
    if (!(local_flags & kDescriptor)) {
        const uint32_t local_packed = get32(l + 18), local_size = get32(l + 22);
        if (get32(l + 14) != crc || (local_packed != packed && local_packed != 0xFFFFFFFFu) ||
            (local_size != size && local_size != 0xFFFFFFFFu))
            return UnzipResult::BadArchive;
    }
    const int64_t data_at = static_cast<int64_t>(local_at) + kLocalSize + get16(l + 26) + get16(l + 28);
    if (data_at + packed > central_at) return UnzipResult::BadArchive;

    if (size > kUnzipLimit) return UnzipResult::TooLarge;
    m.method = method;
    m.crc = crc;
    m.packed_size = packed;
    m.size = size;
    m.data_at = data_at;
    return UnzipResult::Ok;
}

UnzipResult copy_member(files::Handle fd, const Member& m, files::Handle out, int* errno_out) {
    std::vector<unsigned char> in(kCopyBlock), buf(kCopyBlock);
    int64_t at = m.data_at;
    uint32_t left = m.packed_size;  // packed bytes not read yet
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    // each block out is checked against the stated size before it is written
    auto emit = [&](const unsigned char* p, size_t n) {
        if (total + n > m.size) return UnzipResult::BadArchive;
        total += n;
        crc = crc32(crc, p, static_cast<uInt>(n));
        if (!store::write_all(out, p, n)) {
            if (errno_out) *errno_out = errno;
            return UnzipResult::WriteFailed;
        }
        return UnzipResult::Ok;
    };

    UnzipResult result = UnzipResult::Ok;
    if (m.method == kStored) {
        while (left > 0 && result == UnzipResult::Ok) {
            const size_t n = std::min<size_t>(left, in.size());
            if (!store::pread_all(fd, in.data(), n, at)) return UnzipResult::BadArchive;
            at += static_cast<int64_t>(n);
            left -= static_cast<uint32_t>(n);
            result = emit(in.data(), n);
        }
    } else {
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return UnzipResult::BadArchive;
        int ret = Z_OK;
        while (ret != Z_STREAM_END && result == UnzipResult::Ok) {
            if (zs.avail_in == 0) {
                if (left == 0) {  // the data ends inside the deflate stream
                    result = UnzipResult::BadArchive;
                    break;
                }
                const size_t n = std::min<size_t>(left, in.size());
                if (!store::pread_all(fd, in.data(), n, at)) {
                    result = UnzipResult::BadArchive;
                    break;
                }
                at += static_cast<int64_t>(n);
                left -= static_cast<uint32_t>(n);
                zs.next_in = in.data();
                zs.avail_in = static_cast<uInt>(n);
            }
            zs.next_out = buf.data();
            zs.avail_out = static_cast<uInt>(buf.size());
            ret = inflate(&zs, Z_NO_FLUSH);
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
                result = UnzipResult::BadArchive;
                break;
            }
            result = emit(buf.data(), buf.size() - zs.avail_out);
        }
        // the stream must end exactly where the member's data does
        if (result == UnzipResult::Ok && (left != 0 || zs.avail_in != 0)) result = UnzipResult::BadArchive;
        inflateEnd(&zs);
    }
    if (result != UnzipResult::Ok) return result;
    if (total != m.size || static_cast<uint32_t>(crc) != m.crc) return UnzipResult::BadArchive;
    return UnzipResult::Ok;
}

UnzipResult unzip(const std::string& archive, const std::string& output, int* errno_out) {
    // O_NONBLOCK: a FIFO of that name must not hang the program
    const files::Handle fd = files::open_read(archive);
    if (fd == files::kNoHandle) return UnzipResult::NoArchive;
    files::Info st;
    if (!files::info_of(fd, st) || st.kind != files::Kind::File) {
        files::close_handle(fd);
        return UnzipResult::NoArchive;
    }
    Member m;
    UnzipResult result = find_member(fd, m);
    if (result != UnzipResult::Ok) {
        files::close_handle(fd);
        return result;
    }
    const files::Handle out = store::create_fresh(output);
    if (out == files::kNoHandle) {
        if (errno_out) *errno_out = errno;
        files::close_handle(fd);
        return UnzipResult::WriteFailed;
    }
    result = copy_member(fd, m, out, errno_out);
    files::close_handle(fd);
    if (!files::close_handle(out) && result == UnzipResult::Ok) {
        if (errno_out) *errno_out = errno;
        result = UnzipResult::WriteFailed;
    }
    if (result != UnzipResult::Ok) files::remove(output);
    return result;
}

}  // namespace zipfile
