// SPDX-License-Identifier: GPL-2.0-or-later
// PSF console font reader.
#include "platform/formats/psf.h"

#include <zlib.h>

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
    std::vector<uint8_t> out;
    gzFile f = gzopen(path.c_str(), "rb");  // reads plain files as they are
    if (!f) return out;
    uint8_t buf[16384];
    for (;;) {
        const int n = gzread(f, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        if (out.size() > (16u << 20)) break;  // no console font is this large
    }
    gzclose(f);
    return out;
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

}  // namespace

int32_t PsfFont::index_of(uint32_t cp) const {
    if (!unicode.empty()) {
        auto it = unicode.find(cp);
        return it == unicode.end() ? -1 : it->second;
    }
    return cp < glyphs.size() ? static_cast<int32_t>(cp) : -1;
}

bool PsfFont::bit(int32_t g, int32_t x, int32_t y) const {
    if (g < 0 || g >= static_cast<int32_t>(glyphs.size()) || x < 0 || y < 0 || x >= width || y >= height) return false;
    const uint8_t byte = glyphs[g][static_cast<size_t>(y) * bytes_per_row + x / 8];
    return (byte >> (7 - x % 8)) & 1;
}

PsfFont psf::load(const std::string& path) {
    PsfFont font;
    const std::vector<uint8_t> d = read_all(path);
    size_t count = 0, charsize = 0, header = 0;
    bool has_table = false, psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        const uint8_t mode = d[2];
        charsize = d[3];
        count = (mode & 0x01) ? 512 : 256;
        has_table = (mode & 0x06) != 0;
        header = 4;
        font.width = 8;
        font.height = static_cast<int32_t>(charsize);
        font.bytes_per_row = 1;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
        psf2 = true;
        header = le32(d, 8);
        has_table = (le32(d, 12) & 1) != 0;
        count = le32(d, 16);
        charsize = le32(d, 20);
        font.height = static_cast<int32_t>(le32(d, 24));
        font.width = static_cast<int32_t>(le32(d, 28));
        if (font.width <= 0 || font.width > 64 || font.height <= 0 || font.height > 64) return PsfFont{};
        font.bytes_per_row = (font.width + 7) / 8;  // only for a width in range: it cannot overflow
        if (charsize != static_cast<size_t>(font.bytes_per_row) * font.height || count > 65536) return PsfFont{};
    } else {
        return font;
    }
    if (charsize == 0 || header + count * charsize > d.size()) return PsfFont{};
    font.glyphs.resize(count);
    for (size_t g = 0; g < count; ++g)
        font.glyphs[g].assign(d.begin() + static_cast<long>(header + g * charsize),
                              d.begin() + static_cast<long>(header + (g + 1) * charsize));
    if (has_table) {
        size_t i = header + count * charsize;
        for (size_t g = 0; g < count && i < d.size(); ++g) {
            bool in_sequence = false;
            if (!psf2) {
                while (i + 1 < d.size()) {
                    const uint32_t u = d[i] | uint32_t(d[i + 1]) << 8;
                    i += 2;
                    if (u == 0xFFFF) break;
                    if (u == 0xFFFE) in_sequence = true;
                    if (!in_sequence && !font.unicode.count(u)) font.unicode[u] = static_cast<int32_t>(g);
                }
            } else {
                while (i < d.size()) {
                    if (d[i] == 0xFF) {
                        ++i;
                        break;
                    }
                    if (d[i] == 0xFE) {
                        in_sequence = true;
                        ++i;
                        continue;
                    }
                    uint32_t cp = 0;
                    if (!psf::utf8_next(d.data(), i, d.size(), cp)) {
                        ++i;
                        continue;
                    }
                    if (!in_sequence && !font.unicode.count(cp)) font.unicode[cp] = static_cast<int32_t>(g);
                }
            }
        }
    }
    return font;
}

namespace {
// Code page 1252, bytes 128 to 159 (0 where the code page has none).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

uint32_t psf::ansi_to_unicode(uint8_t c) {
    if (c >= 128 && c < 160) return kCp1252High[c - 128];
    return c;
}

uint8_t psf::unicode_to_ansi(uint32_t cp) {
    if (cp == 0) return 0;
    if (cp < 128 || (cp >= 160 && cp < 256)) return static_cast<uint8_t>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return static_cast<uint8_t>(128 + i);
    return 0;
}

std::string psf::ansi_to_utf8(const std::string& ansi) {
    std::string out;
    for (const char ch : ansi) {
        uint32_t cp = psf::ansi_to_unicode(static_cast<uint8_t>(ch));
        if (cp == 0) cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool psf::utf8_next(const uint8_t* d, size_t& i, size_t end, uint32_t& cp) {
    const uint8_t c = d[i];
    int more = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        more = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        more = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        more = 3;
    } else {
        return false;
    }
    ++i;
    for (int k = 0; k < more; ++k) {
        if (i >= end || (d[i] & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (d[i] & 0x3F);
        ++i;
    }
    return true;
}
