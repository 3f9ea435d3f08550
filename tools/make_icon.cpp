// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the jukebox's desktop icon as an RGBA PNG of a given size: the
// window's own icon (a navy disc in a purple ring with a yellow note),
// described here on its 32-pixel grid and drawn at any size. At 32 pixels
// every pixel is sampled once at its centre, which gives the window icon
// pixel for pixel; other sizes are smoothed by 4 x 4 supersampling.
//
// Usage: make_icon SIZE OUT.png
//        make_icon 32 OUT.ico   the Windows program's icon resource: one
//                               32 by 32 image in the 16 standard colours
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// The icon's colour at a point (u, v) of the 32 by 32 grid, whose pixel
// (x, y) covers [x, x + 1) by [y, y + 1).
Rgba icon_at(double u, double v) {
    Rgba c;  // transparent outside the disc
    const double du = u - 16, dv = v - 16;
    if (du * du + dv * dv <= 15.5 * 15.5) c = {0x80, 0x00, 0x80, 1};  // purple ring
    if (du * du + dv * dv <= 13.5 * 13.5) c = {0x00, 0x00, 0x80, 1};  // navy inside
    const Rgba yellow{0xFF, 0xFF, 0x00, 1};
    const bool stem = u >= 19 && u < 21 && v >= 7 && v < 22;
    const bool flag = v >= 7 && v < 12 && u >= 21 && u < 24.5 - (v - 7) / 2;
    const double hu = u - 17, hv = v - 22;
    const bool head = u >= 13 && u < 21 && v >= 19 && v < 25 && hu * hu + 2 * hv * hv <= 16;
    if (stem || flag || head) c = yellow;
    return c;
}

std::vector<uint8_t> draw(int size) {
    const int k = size == 32 ? 1 : 4;  // samples per pixel and axis
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgba sum;
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) {
                    const double u = (x + (i + 0.5) / k) * 32.0 / size;
                    const double v = (y + (j + 0.5) / k) * 32.0 / size;
                    const Rgba c = icon_at(u, v);
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            if (sum.a > 0) {
                p[0] = static_cast<uint8_t>(sum.r / sum.a + 0.5);
                p[1] = static_cast<uint8_t>(sum.g / sum.a + 0.5);
                p[2] = static_cast<uint8_t>(sum.b / sum.a + 0.5);
            }
            p[3] = static_cast<uint8_t>(255.0 * sum.a / (k * k) + 0.5);
        }
    return rgba;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// An 8-bit RGBA PNG, every row with filter type 0.
bool png(int size, const std::vector<uint8_t>& rgba, std::vector<uint8_t>& out) {
    std::vector<uint8_t> raw;
    const size_t row = static_cast<size_t>(size) * 4;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + y * row, rgba.begin() + (y + 1) * row);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packed_size);

    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(size));
    put32(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, filter 0, no interlace

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(signature, signature + 8);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return true;
}

void put16le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32le(std::vector<uint8_t>& out, uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

// A 32 by 32 icon file of one 4-bit image: each pixel the nearest of the
// 16 standard colours, transparent where the picture is.
std::vector<uint8_t> ico16(const std::vector<uint8_t>& rgba) {
    static const uint8_t palette[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                           {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                           {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                           {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    constexpr int n = 32;
    std::vector<uint8_t> xor_rows, and_rows;
    for (int y = n - 1; y >= 0; --y) {  // rows from the bottom
        uint32_t mask = 0;
        for (int x = 0; x < n; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * n + x) * 4];
            int best = 0, best_d = 1 << 30;
            for (int i = 0; i < 16 && p[3] >= 128; ++i) {
                const int dr = p[0] - palette[i][0], dg = p[1] - palette[i][1], db = p[2] - palette[i][2];
                const int d = dr * dr + dg * dg + db * db;
                if (d < best_d) best = i, best_d = d;
            }
            if (p[3] < 128) mask |= 0x80000000u >> x;
            if (x % 2 == 0)
                xor_rows.push_back(static_cast<uint8_t>(best << 4));
            else
                xor_rows.back() |= static_cast<uint8_t>(best);
        }
        for (int s = 24; s >= 0; s -= 8) and_rows.push_back(static_cast<uint8_t>(mask >> s));
    }
    std::vector<uint8_t> image;
    put32le(image, 40);
    put32le(image, n);
    put32le(image, 2 * n);  // the colour rows and the mask rows
    put16le(image, 1);
    put16le(image, 4);
    put32le(image, 0);
    put32le(image, static_cast<uint32_t>(xor_rows.size() + and_rows.size()));
    for (int i = 0; i < 4; ++i) put32le(image, 0);
    for (const auto& c : palette) image.insert(image.end(), {c[2], c[1], c[0], 0});
    image.insert(image.end(), xor_rows.begin(), xor_rows.end());
    image.insert(image.end(), and_rows.begin(), and_rows.end());
    std::vector<uint8_t> out;
    put16le(out, 0);
    put16le(out, 1);  // an icon
    put16le(out, 1);  // one image
    out.insert(out.end(), {n, n, 16, 0});
    put16le(out, 1);
    put16le(out, 4);
    put32le(out, static_cast<uint32_t>(image.size()));
    put32le(out, 22);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE OUT.png | make_icon 32 OUT.ico\n");
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || size < 8 || size > 1024) {
        std::fprintf(stderr, "make_icon: the size %s is not a number from 8 to 1024\n", argv[1]);
        return 2;
    }
    const std::string out = argv[2], part = out + ".part";
    const bool ico = out.size() > 4 && out.compare(out.size() - 4, 4, ".ico") == 0;
    if (ico && size != 32) {
        std::fprintf(stderr, "make_icon: the icon resource is 32 by 32\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (ico) {
        bytes = ico16(draw(32));
    } else if (!png(static_cast<int>(size), draw(static_cast<int>(size)), bytes)) {
        std::fprintf(stderr, "make_icon: compression failed\n");
        return 1;
    }
    FILE* f = std::fopen(part.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(part.c_str(), out.c_str()) != 0) {
        std::perror(("make_icon: cannot write " + out).c_str());
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
