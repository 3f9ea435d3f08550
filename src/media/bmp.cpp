// SPDX-License-Identifier: GPL-2.0-or-later
// BMP reader.
#include "media/bmp.h"

#include <algorithm>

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
            for (int64_t i = x; i < stop; ++i) row[i] = t.colours[src ? src[i - x] : fill];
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

}  // namespace

bool decode_onto(const uint8_t* data, size_t size, const Canvas& onto, int32_t& w_out, int32_t& h_out) {
    w_out = h_out = 0;
    if (!data || size < 14 + 40 || !onto.px) return false;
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
    const bool top_down = h < 0;

    // The colour table: as many entries as declared in use (all 256 when 0),
    // of which at most 256 can be indexed.
    const size_t table = 14 + size_t(info_size);
    const size_t entries = used == 0 ? 256 : std::min<uint32_t>(used, 256);
    if (entries * 4 > size - table) return false;
    uint32_t colours[256] = {};
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* q = data + table + 4 * i;  // blue, green, red, unused
        colours[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }

    const int32_t full_h = top_down ? -h : h;
    const Target t{
        onto,    std::clamp(w, 0, std::max(onto.w, 0)), std::clamp(full_h, 0, std::max(onto.h, 0)), w, full_h, colours,
        top_down};
    for (int32_t y = 0; y < t.h; ++y) std::fill_n(onto.px + int64_t(y) * onto.stride, t.w, colours[0]);

    // A data offset of 0 means "right after the colour table"; one past the
    // end leaves no pixel data at all.
    const uint64_t start = off_bits ? uint64_t(off_bits) : uint64_t(table) + 4 * uint64_t(used ? used : 256);
    const uint8_t* pix = data + std::min<uint64_t>(start, size);
    const size_t n = start < size ? size - size_t(start) : 0;
    if (compression == 1)
        decode_rle8(pix, n, t);
    else
        decode_plain(pix, n, t);
    w_out = t.w;
    h_out = t.h;
    return true;
}

bool decode(const uint8_t* data, size_t size, int32_t max_w, int32_t max_h, Picture& out) {
    out = Picture{};
    // the size first, from a canvas of no pixels, so that only the kept part
    // is ever allocated
    if (!data || size < 14 + 40 || data[0] != 'B' || data[1] != 'M') return false;
    const int32_t w = static_cast<int32_t>(le32(data + 18)), h = static_cast<int32_t>(le32(data + 22));
    if (w <= 0 || h == 0 || h == INT32_MIN) return false;
    const int32_t full_h = h < 0 ? -h : h;
    const int32_t kept_w = std::clamp(w, 0, std::max(max_w, 0)), kept_h = std::clamp(full_h, 0, std::max(max_h, 0));
    std::vector<uint32_t> px(size_t(kept_w) * size_t(kept_h));
    uint32_t none = 0;
    const Canvas c{px.empty() ? &none : px.data(), kept_w, kept_h, kept_w};
    int32_t dw = 0, dh = 0;
    if (!decode_onto(data, size, c, dw, dh)) return false;
    out.w = dw;
    out.h = dh;
    out.full_w = w;
    out.full_h = full_h;
    out.px = std::move(px);
    return true;
}

}  // namespace bmp
