// SPDX-License-Identifier: GPL-2.0-or-later
// BMP reader.
#include "media/bmp.h"

#include <algorithm>

#include "platform/surface.h"

namespace bmp {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Where the rows go: stored row r (0 = first in the file) is picture row
// r for a top-down picture and full_h - 1 - r for a bottom-up one; rows
// outside the kept part (w by h pixels of the canvas) are dropped.
struct Target {
    const Canvas& canvas;
    int32_t w, h, full_w, full_h;
    const uint32_t* colours;
    bool top_down;

    uint32_t* row(int64_t r) const {
        const int64_t y = top_down ? r : int64_t(full_h) - 1 - r;
        if (y < 0 || y >= h) return nullptr;
        return canvas.px + y * canvas.stride;
    }
};

void decode_plain(const uint8_t* p, size_t n, const Target& t) {
    const int64_t stride = ((int64_t(t.full_w) + 3) / 4) * 4;
    for (int32_t y = 0; y < t.h; ++y) {
        const int64_t r = t.top_down ? y : int64_t(t.full_h) - 1 - y;
        const int64_t start = r * stride;
        if (start >= int64_t(n)) continue;  // truncated: the row keeps colour 0
        const int64_t avail = std::min<int64_t>(t.w, int64_t(n) - start);
        uint32_t* dst = t.canvas.px + int64_t(y) * t.canvas.stride;
        for (int64_t x = 0; x < avail; ++x) dst[x] = t.colours[p[start + x]];
    }
}

void decode_rle8(const uint8_t* p, size_t n, const Target& t) {
    const uint8_t* end = p + n;
    int64_t x = 0, r = 0;
    const int64_t rows = t.full_h;
    // Sets pixels x .. x + len - 1 of the current row; those beyond the
    // right edge are dropped, never wrapped to the next row.
    auto put = [&](const uint8_t* src, uint8_t fill, int64_t len) {
        if (uint32_t* row = t.row(r)) {
            const int64_t stop = std::min<int64_t>(x + len, t.w);
            if (src)
                for (int64_t i = x; i < stop; ++i) row[i] = t.colours[src[i - x]];
            else if (x < stop)  // a run of one colour, most of a picture
                gfx::fill_pixels(row + x, stop - x, t.colours[fill]);
        }
        x += len;
    };
    while (end - p >= 2 && r < rows) {
        const uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {  // a run of one colour
            put(nullptr, value, count);
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++r;
                break;
            case 1:  // end of bitmap
                return;
            case 2:  // delta: right and on by the next two bytes
                if (end - p < 2) return;
                x += p[0];
                r += p[1];
                p += 2;
                break;
            default: {  // a literal stretch, padded to an even length
                const int64_t len = value;
                const int64_t have = std::min<int64_t>(len, end - p);
                put(p, 0, have);
                p += have;
                if ((len & 1) && p < end) ++p;
                if (have < len) return;  // truncated
            }
        }
    }
}

// What the headers say: the picture's size, its colours and where its
// pixel data lie.
struct Header {
    int32_t w = 0, full_h = 0;
    bool top_down = false, rle = false;
    uint32_t colours[256] = {};
    const uint8_t* pix = nullptr;
    size_t n = 0;
};

bool read_header(const uint8_t* data, size_t size, Header& hd) {
    if (!data || size < 14 + 40) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t off_bits = le32(data + 10);
    const uint32_t info_size = le32(data + 14);
    if (info_size < 40 || info_size > size - 14) return false;
    const int32_t w = static_cast<int32_t>(le32(data + 18));
    const int32_t h = static_cast<int32_t>(le32(data + 22));
    const uint16_t bits = le16(data + 28);
    const uint32_t compression = le32(data + 30);
    const uint32_t used = le32(data + 46);
    if (bits != 8) return false;
    if (compression != 0 && compression != 1) return false;
    if (w <= 0 || h == 0 || h == INT32_MIN) return false;

    // The colour table: as many entries as declared in use (all 256 when 0),
    // of which at most 256 can be indexed.
    const size_t table = 14 + size_t(info_size);
    const size_t entries = used == 0 ? 256 : std::min<uint32_t>(used, 256);
    if (entries * 4 > size - table) return false;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* q = data + table + 4 * i;  // blue, green, red, unused
        hd.colours[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
    hd.w = w;
    hd.top_down = h < 0;
    hd.full_h = hd.top_down ? -h : h;
    hd.rle = compression == 1;
    // A data offset of 0 means "right after the colour table"; one past the
    // end leaves no pixel data at all.
    const uint64_t start = off_bits ? uint64_t(off_bits) : uint64_t(table) + 4 * uint64_t(used ? used : 256);
    hd.pix = data + std::min<uint64_t>(start, size);
    hd.n = start < size ? size - size_t(start) : 0;
    return true;
}

// The kept part of the picture: as much of it as the canvas holds.
int32_t kept(int32_t size, int32_t limit) { return std::clamp(size, 0, std::max(limit, 0)); }

void decode_pixels(const Header& hd, const Canvas& onto) {
    const Target t{onto, kept(hd.w, onto.w), kept(hd.full_h, onto.h), hd.w, hd.full_h, hd.colours, hd.top_down};
    for (int32_t y = 0; y < t.h; ++y) gfx::fill_pixels(onto.px + int64_t(y) * onto.stride, t.w, hd.colours[0]);
    if (hd.rle)
        decode_rle8(hd.pix, hd.n, t);
    else
        decode_plain(hd.pix, hd.n, t);
}

}  // namespace

bool decode_onto(const uint8_t* data, size_t size, const Canvas& onto, int32_t& w_out, int32_t& h_out) {
    w_out = h_out = 0;
    Header hd;
    if (!onto.px || !read_header(data, size, hd)) return false;
    decode_pixels(hd, onto);
    w_out = kept(hd.w, onto.w);
    h_out = kept(hd.full_h, onto.h);
    return true;
}

bool decode(const uint8_t* data, size_t size, int32_t max_w, int32_t max_h, Picture& out) {
    out = Picture{};
    Header hd;
    if (!read_header(data, size, hd)) return false;
    out.full_w = hd.w;
    out.full_h = hd.full_h;
    out.w = kept(hd.w, max_w);
    out.h = kept(hd.full_h, max_h);
    out.px.resize(size_t(out.w) * size_t(out.h));
    decode_pixels(hd, {out.px.data(), out.w, out.h, out.w});
    return true;
}

}  // namespace bmp
