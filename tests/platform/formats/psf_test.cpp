// SPDX-License-Identifier: GPL-2.0-or-later
// The console-font reader over PSF2 headers whose glyph size is out of
// range: refused, whatever the number (up to the largest a header can hold).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/formats/psf.h"
#include "support/fixture.h"

namespace {

using PsfTest = HeadlessTest;

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// A PSF2 font of 4 glyphs with the given header size fields, and enough
// glyph bytes for a width of 8.
std::string psf2(uint32_t width, uint32_t height, uint32_t charsize) {
    std::string s;
    for (uint32_t v : {0x864AB572u, 0u, 32u, 0u, 4u, charsize, height, width}) put32(s, v);
    return s + std::string(4 * 8, '\x5A');
}

TEST_F(PsfTest, GlyphSizesOutOfRangeAreRefused) {
    const struct {
        uint32_t width, height, charsize;
        bool ok;
    } cases[] = {
        {8, 8, 8, true},    {0x7FFFFFFF, 8, 8, false}, {0xFFFFFFFF, 8, 8, false}, {0x80000000, 8, 8, false},
        {65, 8, 72, false}, {0, 8, 8, false},          {8, 0x7FFFFFFF, 8, false}, {8, 8, 9, false},
    };
    for (const auto& c : cases) {
        write_file("font.psf", psf2(c.width, c.height, c.charsize));
        const PsfFont f = psf::load("font.psf");
        EXPECT_EQ(f.ok(), c.ok) << c.width << " by " << c.height;
        if (c.ok) {
            EXPECT_EQ(f.bytes_per_row, 1);
        }
    }
}

}  // namespace
