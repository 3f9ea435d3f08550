// SPDX-License-Identifier: GPL-2.0-or-later
// A strict reader for the 8-bit RLE8 bitmaps the asset tools write: it
// accepts only the codes those files may contain (encoded runs, absolute runs
// of three or more, end of line after a full row, end of bitmap after the
// last row) and says what is wrong otherwise.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Bmp {
    uint32_t file_size = 0, data_offset = 0, info_size = 0, compression = 0, image_size = 0, colours_used = 0;
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint8_t> index;     // top-down, width * height
    size_t bytes_read = 0;          // actual file length

    uint8_t at(int x, int y) const { return index[static_cast<size_t>(y) * width + x]; }
    uint32_t rgb(int x, int y) const { return palette[at(x, y)]; }
};

inline uint32_t bmp_le(const std::vector<uint8_t>& d, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | d[at + i];
    return v;
}

// Decodes RLE8 data into width * height indices, top-down. Empty on success,
// else a description of the first fault.
inline std::string decode_rle8(const std::vector<uint8_t>& d, size_t pos, size_t end, int width, int height,
                               std::vector<uint8_t>& out) {
    out.assign(static_cast<size_t>(width) * height, 0);
    int row = 0, x = 0;  // row counts from the bottom
    auto need = [&](size_t n) { return pos + n <= end; };
    while (true) {
        if (!need(2)) return "data ends without end of bitmap";
        const uint8_t a = d[pos], b = d[pos + 1];
        pos += 2;
        if (a > 0) {
            if (row >= height || x + a > width) return "run past the end of row " + std::to_string(row);
            for (int i = 0; i < a; ++i) out[static_cast<size_t>(height - 1 - row) * width + x++] = b;
        } else if (b == 0 || b == 1) {
            if (row >= height) return "end of line past the last row";
            if (x != width) return "row " + std::to_string(row) + " ends after " + std::to_string(x) + " pixels";
            x = 0;
            ++row;
            if (b == 1) break;
        } else if (b == 2) {
            return "delta escape";
        } else {
            const size_t padded = b + (b & 1);
            if (!need(padded)) return "absolute run cut short";
            if (row >= height || x + b > width) return "absolute run past the end of row " + std::to_string(row);
            for (int i = 0; i < b; ++i) out[static_cast<size_t>(height - 1 - row) * width + x++] = d[pos + i];
            if ((b & 1) && d[pos + b] != 0) return "pad byte not zero";
            pos += padded;
        }
    }
    if (row != height) return "end of bitmap after " + std::to_string(row) + " of " + std::to_string(height) + " rows";
    if (pos != end) return "bytes after end of bitmap";
    return "";
}

// Parses a whole file; empty on success, else the fault.
inline std::string parse_bmp(const std::vector<uint8_t>& d, Bmp& bmp) {
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return "not a BMP file";
    bmp.bytes_read = d.size();
    bmp.file_size = bmp_le(d, 2, 4);
    bmp.data_offset = bmp_le(d, 10, 4);
    bmp.info_size = bmp_le(d, 14, 4);
    bmp.width = static_cast<int32_t>(bmp_le(d, 18, 4));
    bmp.height = static_cast<int32_t>(bmp_le(d, 22, 4));
    bmp.planes = static_cast<uint16_t>(bmp_le(d, 26, 2));
    bmp.bits = static_cast<uint16_t>(bmp_le(d, 28, 2));
    bmp.compression = bmp_le(d, 30, 4);
    bmp.image_size = bmp_le(d, 34, 4);
    bmp.colours_used = bmp_le(d, 46, 4);
    if (bmp.info_size != 40 || bmp.bits != 8 || bmp.compression != 1) return "not a 40-byte-header RLE8 bitmap";
    if (bmp.width <= 0 || bmp.height <= 0 || bmp.colours_used == 0 || bmp.colours_used > 256)
        return "bad size or colour count";
    if (14 + 40 + 4 * bmp.colours_used > d.size()) return "colour table cut short";
    bmp.palette.clear();
    for (uint32_t i = 0; i < bmp.colours_used; ++i) {
        const size_t at = 54 + 4 * i;
        bmp.palette.push_back(uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 1]) << 8 | d[at]);
    }
    if (bmp.data_offset < 54 + 4 * bmp.colours_used || bmp.data_offset > d.size()) return "bad data offset";
    const std::string err = decode_rle8(d, bmp.data_offset, d.size(), bmp.width, bmp.height, bmp.index);
    if (!err.empty()) return err;
    for (uint8_t i : bmp.index)
        if (i >= bmp.colours_used) return "pixel index beyond the colour table";
    return "";
}

inline std::string load_bmp(const std::string& path, Bmp& bmp) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot open " + path;
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return parse_bmp(d, bmp);
}
