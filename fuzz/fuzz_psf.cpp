// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the console-font reader over a damaged font file, plain or
// gzip-compressed. A font it accepts has whole glyphs of the stated size,
// and every glyph index it gives for a character lies inside the font.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "platform/formats/psf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    const std::string file = box.work() + "/font.psf";
    fuzz::write_file(file, data, size);
    const PsfFont f = psf::load(file);
    if (!f.ok()) return 0;
    // PSF2 glyphs are at most 64 by 64; a PSF1 glyph is 8 wide and as tall as its byte count (up to 255)
    fuzz::check(f.width <= 64 && f.height <= 255 && f.bytes_per_row == (f.width + 7) / 8, "glyph size");
    const size_t glyph_bytes = static_cast<size_t>(f.bytes_per_row) * static_cast<size_t>(f.height);
    for (const auto& g : f.glyphs) fuzz::check(g.size() == glyph_bytes, "a glyph of another size");
    for (const auto& [cp, g] : f.unicode)
        fuzz::check(g >= 0 && static_cast<size_t>(g) < f.glyphs.size(), "a character maps outside the font");
    // every character the jukebox draws finds a glyph inside the font or
    // none; a few of them are drawn pixel by pixel, edges included
    volatile int bits = 0;
    for (uint32_t c = 0; c < 256; ++c) {
        const int32_t g = f.index_of(psf::ansi_to_unicode(static_cast<uint8_t>(c)));
        fuzz::check(g >= -1 && g < static_cast<int32_t>(f.glyphs.size()), "index_of outside the font");
        if (c != 'A' && c != 0xE9 && c != 0x80 && c != 0) continue;
        for (int32_t y = -1; y <= f.height; ++y)
            for (int32_t x = -1; x <= f.width; ++x) bits = bits + f.bit(g, x, y);
    }
    bits = bits + f.bit(static_cast<int32_t>(f.glyphs.size()), 0, 0) + f.bit(-1, 0, 0);
    return 0;
}
