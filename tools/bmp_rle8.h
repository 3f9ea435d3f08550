// SPDX-License-Identifier: GPL-2.0-or-later
// Writer for 8-bit run-length encoded Windows bitmaps (BMP, RLE8), the form
// in which the jukebox ships its pictures: a 14-byte file header, a 40-byte
// information header, a colour table of exactly the colours in use and the
// pixel rows bottom-up, each row coded as
//   encoded run    count (1..255), value
//   absolute run   0, n (3..255), n values, one pad byte when n is odd
//   end of line    0, 0
// and the whole picture closed by end of bitmap (0, 1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace rle8 {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

// Length of the run of equal values that starts at row[i], at most 255.
inline int run_at(const uint8_t* row, int n, int i) {
    int r = 1;
    while (i + r < n && r < 255 && row[i + r] == row[i]) ++r;
    return r;
}

// Codes one row of n pixels (without its end-of-line mark) onto out.
// Runs of three or more equal values become encoded runs; stretches without
// such a run become absolute runs when they hold three or more values, and
// encoded runs of one or two otherwise (absolute runs of 1 or 2 values would
// collide with the end-of-line, end-of-bitmap and delta escapes).
inline void encode_row(const uint8_t* row, int n, std::vector<uint8_t>& out) {
    int i = 0;
    while (i < n) {
        const int r = run_at(row, n, i);
        if (r >= 3) {
            out.push_back(static_cast<uint8_t>(r));
            out.push_back(row[i]);
            i += r;
            continue;
        }
        // Gather values up to the next run of three, at most 255 of them.
        int j = i;
        while (j < n && j - i < 255) {
            const int r2 = run_at(row, n, j);
            if (r2 >= 3) break;
            j += r2 > 255 - (j - i) ? 255 - (j - i) : r2;
        }
        const int len = j - i;
        if (len < 3) {
            while (i < j) {
                int r3 = run_at(row, n, i);
                if (r3 > j - i) r3 = j - i;
                out.push_back(static_cast<uint8_t>(r3));
                out.push_back(row[i]);
                i += r3;
            }
            continue;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(len));
        out.insert(out.end(), row + i, row + j);
        if (len & 1) out.push_back(0);
        i = j;
    }
}

// Codes a whole picture given top-down as width * height indices: rows are
// stored bottom-up, each closed by end of line, the last by end of bitmap.
inline std::vector<uint8_t> encode(const std::vector<uint8_t>& pixels, int width, int height) {
    std::vector<uint8_t> out;
    for (int y = height - 1; y >= 0; --y) {
        encode_row(pixels.data() + static_cast<size_t>(y) * width, width, out);
        out.push_back(0);
        out.push_back(y == 0 ? 1 : 0);
    }
    return out;
}

inline void put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(v & 0xFF);
    o.push_back((v >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& o, uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

// The complete file: headers, colour table (entries declared in use) and the
// encoded pixels.
inline std::vector<uint8_t> make_bmp(int width, int height, const std::vector<Rgb>& palette,
                                     const std::vector<uint8_t>& pixels) {
    const std::vector<uint8_t> data = encode(pixels, width, height);
    const uint32_t colours = static_cast<uint32_t>(palette.size());
    const uint32_t offset = 14 + 40 + 4 * colours;
    std::vector<uint8_t> o;
    o.push_back('B');
    o.push_back('M');
    put32(o, offset + static_cast<uint32_t>(data.size()));
    put32(o, 0);       // reserved
    put32(o, offset);  // start of the pixel data
    put32(o, 40);      // BITMAPINFOHEADER
    put32(o, static_cast<uint32_t>(width));
    put32(o, static_cast<uint32_t>(height));  // positive: bottom-up
    put16(o, 1);                              // planes
    put16(o, 8);                              // bits per pixel
    put32(o, 1);                              // BI_RLE8
    put32(o, static_cast<uint32_t>(data.size()));
    put32(o, 2835);  // 72 dots per inch
    put32(o, 2835);
    put32(o, colours);
    put32(o, 0);  // all colours important
    for (const Rgb& c : palette) {
        o.push_back(c.b);
        o.push_back(c.g);
        o.push_back(c.r);
        o.push_back(0);
    }
    o.insert(o.end(), data.begin(), data.end());
    return o;
}

// Turns a picture of true colours into palette indices when it has at most
// 256 different colours; the palette lists them in order of first use.
// False when there are more.
inline bool index_exact(const std::vector<Rgb>& image, std::vector<Rgb>& palette, std::vector<uint8_t>& pixels) {
    std::map<Rgb, int> slot;
    palette.clear();
    pixels.assign(image.size(), 0);
    for (size_t i = 0; i < image.size(); ++i) {
        auto it = slot.find(image[i]);
        if (it == slot.end()) {
            if (palette.size() == 256) return false;
            it = slot.emplace(image[i], static_cast<int>(palette.size())).first;
            palette.push_back(image[i]);
        }
        pixels[i] = static_cast<uint8_t>(it->second);
    }
    return true;
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace rle8
