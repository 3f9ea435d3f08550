// SPDX-License-Identifier: GPL-2.0-or-later
// The entry sequence and start-up.
#include <cstdlib>
#include <ctime>

#include "core/core.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/platform.h"
#include "playlist/playlist.h"
#include "screen/screen.h"
#include "store/store.h"
#include "text/text.h"
#include "ui/ui.h"

namespace {

std::string credits_text() {
    std::string t = "* D R A V E L I N   J U K E B O X  * v3.0|";
    t += "|";
    t += std::string("Written by ") + core::author_name + "|";
    t += std::string(core::author_contact) + "|";
    t += "|";
    t += core::author_closing;
    return t;
}

}  // namespace

void GETPROGNAME() {
    const std::string path = platform::current().module_file_name();
    const std::string separators = {'/', platform::current().path_separator()};
    const size_t slash = path.find_last_of(separators);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only a real extension (".exe" and the like) is taken off; a program
    // file without one keeps its whole name.
    if (base.size() > 4 && base[base.size() - 4] == '.') {
        PROGNAME = path.substr(0, path.size() - 4);
        core::prog_ext = path.substr(path.size() - 4);
    } else {
        PROGNAME = path;
        core::prog_ext.clear();
    }
    const size_t s2 = PROGNAME.find_last_of(separators);
    const std::string stem = s2 == std::string::npos ? PROGNAME : PROGNAME.substr(s2 + 1);
    DEBUG = text::lcase(stem) == "tvq_demo" ? 1 : 0;
}

void core::entry() {
    GETPROGNAME();
    core::rnd_seed(static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(platform::current().clock_ms()));
    // A second copy on this playlist ends here, before it shows or loads
    // anything: the lock comes first.
    if (MAKETYPE == 0) playlist::hold();
    if (MAKETYPE == 0) media::init();  // the soundfont loads behind the credits box, or the first frame

    int32_t Q = 0;
    INQ(credits_text(), "Dravelin Jukebox|Website", Q);
    if (Q == 2) {
        platform::current().shell_open(core::author_web);
        Q = 0;
    }
    if (Q == 0) {
        media::shutdown();
        platform::end_program(0);
    }
    if (MAKETYPE != 0) {
        PROGNAME = "pelmora";
        core::prog_ext = ".exe";
    }
    if (MAKETYPE == 1) {
        BATCHZIP("pelmora.bmp,shing.wav,click.wav,system.bmp");
        for (int32_t n = 1; n <= 35; ++n) BATCHZIP(text::str(n) + ".mid");
        BATCHSAVEINTERNAL();
        platform::end_program(0);
    }
    if (MAKETYPE == 2) LISTINTERNAL();

    MAXDC = 1;
    OKMOUSECURSOR = 1;
    STARTUP();
    SETTRCOLOR("234-654-550-530-055-500");
    for (int32_t i = 0; i < 35; ++i) ORDER[i] = PLAYED[i] = 0;
    playlist::make();
    core::main_loop();
}

void STARTUP() {
    MAXDC -= 1;
    if (MAXDC < 0) MAXDC = 0;
    if (MAXDC >= kMaxSurfaces) MAXDC = kMaxSurfaces - 1;
    MAXX = 640;
    MAXY = 480;

    int32_t sw = 0, sh = 0;
    platform::current().screen_size(sw, sh);
    if (!platform::current().open_window(sw / 2 - 320, sw ? sh / 2 - 240 : 0, MAXX, MAXY)) {
        platform::current().message_box("The jukebox cannot open its window.\rIs a display available?", "ERROR");
        media::shutdown();
        platform::end_program(1);
    }
    platform::current().start_timer(50);

    for (int32_t i = 0; i <= MAXDC; ++i) {
        NEWDC[i] = gfx::create_surface(MAXX, MAXY);
        BMPDC[i] = NEWDC[i];  // the surface holds its own bitmap
        OLDDC[i] = 0;
        gfx::select_surface(NEWDC[i]);
        gfx::set_rop(gfx::ROP_COPY);
        BLK();
        CLR();
    }
    gfx::select_surface(NEWDC[0]);

    LOADBMP("system");
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 16; ++c) gfx::capture(I_TR[16 * r + c], 16 * c, 16 + 16 * r, 16 * c + 15, 31 + 16 * r);
    for (int32_t k = 0; k < 36; ++k) gfx::capture(I_SPARK[k], 8 * k, 144, 8 * k + 7, 151);
    gfx::capture(I_MOUSE[0], 384, 32, 399, 47);
    gfx::capture(I_MOUSE[1], 400, 32, 415, 47);

    platform::current().set_cursor(Cursor::Invisible);
}
