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
    std::map<uint32_t, int32_t> unicode;      // code point -> glyph index

    bool ok() const { return width > 0 && height > 0 && !glyphs.empty(); }
    // Glyph index for a code point: from the font's Unicode table when it has
    // one, else the code point itself; -1 when the font has no such glyph.
    int32_t index_of(uint32_t codepoint) const;
    // Is the pixel (x, y) of the glyph set?
    bool bit(int32_t glyph, int32_t x, int32_t y) const;
};

// Loads a font; the result is empty (ok() false) when the file cannot be read.
PsfFont LOADPSF(const std::string& path);

// The font built into the program for its boxes (made at build time from a
// console font by tools/make_font).
const PsfFont& BUILTIN_FONT();

// Unicode code point of a Windows ANSI (code page 1252) byte.
uint32_t ANSI_TO_UNICODE(uint8_t c);
// Windows ANSI byte of a code point, or 0 when the code page has none.
uint8_t UNICODE_TO_ANSI(uint32_t cp);
// A Windows ANSI text as UTF-8; bytes the code page leaves undefined become
// U+FFFD.
std::string ANSI_TO_UTF8(const std::string& ansi);
