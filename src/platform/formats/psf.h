// SPDX-License-Identifier: GPL-2.0-or-later
// Reader for the Linux console's bitmap fonts (PSF1 and PSF2, plain or
// gzip-compressed), such as Debian's /usr/share/consolefonts/Lat15-VGA8.psf.gz.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PsfFont {
    int32_t width = 0, height = 0;
    int32_t bytes_per_row = 0;
    std::vector<std::vector<uint8_t>> glyphs;  // rows of bits, high bit first
    std::map<uint32_t, int32_t> unicode;       // code point -> glyph index

    bool ok() const { return width > 0 && height > 0 && !glyphs.empty(); }
    // Glyph index for a code point: from the font's Unicode table when it has
    // one, else the code point itself; -1 when the font has no such glyph.
    int32_t index_of(uint32_t codepoint) const;
    // Is the pixel (x, y) of the glyph set?
    bool bit(int32_t glyph, int32_t x, int32_t y) const;
};

// Loads a font; the result is empty (ok() false) when the file cannot be read.
namespace psf {
PsfFont load(const std::string& path);
}  // namespace psf

// The font built into the program for its boxes (made at build time from a
// console font by tools/make_font).
namespace psf {
const PsfFont& builtin_font();
}  // namespace psf

// Unicode code point of a Windows ANSI (code page 1252) byte.
namespace psf {
uint32_t ansi_to_unicode(uint8_t c);
// Windows ANSI byte of a code point, or 0 when the code page has none.
uint8_t unicode_to_ansi(uint32_t cp);
// One UTF-8 sequence at d[i] (of d[0] .. d[end-1]) as the code point cp;
// i moves past it. False at a malformed sequence (i is then left inside it).
bool utf8_next(const uint8_t* d, size_t& i, size_t end, uint32_t& cp);
// A Windows ANSI text as UTF-8; bytes the code page leaves undefined become
// U+FFFD.
std::string ansi_to_utf8(const std::string& ansi);
}  // namespace psf
