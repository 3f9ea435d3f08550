// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures the Windows test program must show, made on the build
// machine with the program's own drawing code:
//   expected_frame frame OUT.ppm     the test frame
//   expected_frame credits OUT.ppm   the credits box as it opens
#include <cstdio>
#include <string>
#include <vector>

#include "pattern.h"
#include "platform/boxes/credits_box.h"
#include "platform/formats/psf.h"
#include "platform/surface.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: expected_frame frame|credits OUT.ppm\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "frame") {
        const int32_t s = gfx::create_surface(kFrameW, kFrameH);
        gfx::select_surface(s);
        draw_test_frame();
        return write_ppm(argv[2], gfx::current()->px.data(), kFrameW, kFrameH) ? 0 : 1;
    }
    if (what == "credits") {
        const PsfFont& font = psf::builtin_font();
        const CreditsBox box = credits::layout(kProbeCreditsText, kProbeCreditsButtons, font.width, font.height);
        std::vector<uint32_t> px;
        credits::draw(box, font, px);
        return write_ppm(argv[2], px.data(), box.w, box.h) ? 0 : 1;
    }
    return 2;
}
