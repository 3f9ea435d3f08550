// SPDX-License-Identifier: GPL-2.0-or-later
#include "pattern.h"

#include <cstdio>

#include "platform/formats/psf.h"
#include "platform/surface.h"

const char* const kProbeCreditsText =
    "*  D R A V E L I N   J U K E B O X  * v3.0||Written by The Dravelin Team|dravelin@example.org||"
    "Made with care by the Dravelin Team";
const char* const kProbeCreditsButtons = "Dravelin Jukebox|Website";

namespace {

void text(int32_t x, int32_t y, const std::string& s, uint32_t colour) {
    const PsfFont& font = psf::builtin_font();
    for (size_t i = 0; i < s.size(); ++i) {
        const int32_t g = font.index_of(psf::ansi_to_unicode(static_cast<uint8_t>(s[i])));
        for (int32_t gy = 0; gy < font.height; ++gy)
            for (int32_t gx = 0; gx < font.width; ++gx)
                if (font.bit(g, gx, gy)) gfx::set_pixel(x + static_cast<int32_t>(i) * font.width + gx, y + gy, colour);
    }
}

}  // namespace

void draw_test_frame() {
    // red grows to the right, green downwards, blue with both: a shifted,
    // scaled, mirrored or channel-swapped picture differs everywhere
    for (int32_t y = 0; y < kFrameH; ++y)
        for (int32_t x = 0; x < kFrameW; ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / (kFrameW - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / (kFrameH - 1));
            const uint32_t b = static_cast<uint32_t>((x ^ y) & 0xFF);
            gfx::set_pixel(x, y, r + 256 * g + 65536 * b);
        }
    gfx::set_rop(gfx::ROP_COPY);
    gfx::set_colour(0x000000);
    gfx::rectangle(32, 32, 607, 71);
    text(40, 44, "Dravelin Jukebox 3.0 \xE4\xF6\xFC \xA9", 0xFFFFFF);
    gfx::set_colour(0x0000FF);  // red
    gfx::ellipse(80, 120, 239, 279);
    gfx::set_colour(0x00FFFF);  // yellow
    gfx::arc(300, 120, 459, 279, 0, 270);
    gfx::set_colour(0xFFFFFF);
    gfx::line(0, 0, 639, 479);
    gfx::line(0, 479, 639, 0);
    // the last visible pixels of the client area and the first hidden ones
    gfx::set_pixel(637, 477, 0xFF00FF);
    gfx::set_pixel(638, 478, 0x00FF00);
    gfx::set_pixel(0, 0, 0xFFFF00);
}

bool write_ppm(const std::string& path, const uint32_t* px, int32_t w, int32_t h) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int32_t i = 0; i < w * h; ++i) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(px[i] >> 16), static_cast<unsigned char>(px[i] >> 8),
                                      static_cast<unsigned char>(px[i])};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}
