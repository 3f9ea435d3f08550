// SPDX-License-Identifier: GPL-2.0-or-later
// The ends of the program: shutdown and the fatal reports.
#include "core/shutdown.h"

#include <cstdlib>

#include "state/globals.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "screen/screen.h"
#include "text/text.h"

void core::close_songs() {
    platform::SongDevice& songs = platform::current().songs();
    songs.send("close mid");
    songs.send("close wav");
    songs.stop();
}

void SHUTDOWN(int32_t code) {
    CLR();
    for (int32_t i = 0; i <= MAXDC; ++i) {
        gfx::release_surface(NEWDC[i]);
        NEWDC[i] = BMPDC[i] = OLDDC[i] = 0;
    }
    core::close_songs();
    platform::current().set_cursor(Cursor::Arrow);
    platform::current().close_window();
    platform::end_program(code);
}

int32_t core::playlist_live = 0;

void core::fatal(int32_t number) {
    core::playlist_live = 0;
    std::string n = text::str(number);
    while (n.size() < 3) n = "0" + n;
    std::string why;
    switch (number) {
        case 62:
            why =
                "playlist.dat or playname.dat is damaged: it ends too soon, or is no plain file of at most "
                "1 MiB.\rRemove both files to start with a fresh playlist.";
            break;
        case 47:
            why =
                "playlist.dat holds a field that is not a number.\rRemove playlist.dat and playname.dat to start "
                "with a fresh playlist.";
            break;
        case 53: why = "A playlist file cannot be opened for reading."; break;
        case 61: why = "The disk is full: the playlist could not be saved."; break;
        case 75: why = "The playlist cannot be saved in this folder (is it read-only?)."; break;
        default: why = "A file operation failed."; break;
    }
    platform::current().message_box(n + "\r" + why, "ERROR");
    platform::current().songs().stop();
    platform::end_program(1);
}
