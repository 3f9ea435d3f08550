// SPDX-License-Identifier: GPL-2.0-or-later
// The main command loop: builds the main screen, waits for key tokens and
// carries out play, stop, name, next, last, rand, exit, icon, redo and the
// choice of a song by its tile.
#include <cstdlib>

#include "core/core.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/platform.h"
#include "playlist/playlist.h"
#include "screen/screen.h"
#include "text/text.h"
#include "ui/ui.h"

namespace {

std::string item_token(int32_t i) { return std::string("[") + static_cast<char>(i); }

// Glides the pointer to the middle of the next button whose label starts
// with the letter, searching on from the button last touched.
void glide(const std::string& letter) {
    int32_t i = LASTHILITE + 1;
    if (i >= 9) i = 0;
    while (i != LASTHILITE && O(SEL_NAME[i]) != letter) {
        ++i;
        if (i >= 9) i = 0;
    }
    const int32_t x = 16 * SEL_X[i] + 40, y = 16 * SEL_Y[i] + 8;
    if (M_X == x && M_Y == y) return;
    int32_t A = 100 * M_X, B = 100 * M_Y;
    const int32_t Cx = 100 * x, Dy = 100 * y;
    const int32_t AX = (A - Cx) / 16, AY = (B - Dy) / 16;
    for (int32_t step = 0; step < 17; ++step) {
        platform::current().set_mouse(A / 100, B / 100);
        A -= AX;
        B -= AY;
        NANO();
        if (std::abs(A - Cx) < AX && std::abs(B - Dy) < AY) break;
    }
    platform::current().set_mouse(x, y);
}

void build_screen() {
    playlist::read();
    SEL_DESCX = 24;
    SEL_DESCY = 18;
    SEL_DESCL = 14;
    SEL_LDESC = -1;
    CLR();
    LOADBMP("pelmora");
    core::main_items();
    for (int32_t i = 0; i <= 8; ++i) SEL_B[i] = 0;
    if (MIDIPLAYING == 1) SEL_B[0] = 1;
    for (int32_t k = 1; k <= 35; ++k)
        if (PLAYED[k - 1] == 1) SEL_B[8 + k] = 1;
    SEL_B[8 + ORDER[SONG]] = 2;
}

// Redo and Rand: asks first; a yes changes the playlist, says so and plays
// the confirmation sound.
void confirmed_change(const char* question, void (*change)(), const char* done) {
    SEL_B[N] = 1;
    DIDSHUFFLE = 1;
    NANO();
    QUESYN(question);
    if (K != "Y") return;
    change();
    DIALOG(done);
    DIDSHUFFLE = 2;
    PLAYWAV("shing");
}

// The playlist position after Next (3) or Last (4) from `song`, round the
// ends; the same position for every other button.
int32_t moved(int32_t song, int32_t n) {
    if (n == 3) song += 1;
    if (n == 4) song -= 1;
    if (song < 0) song = 34;
    if (song > 34) song = 0;
    return song;
}

// Whether the step from position `from` to `to` starts the song there: not
// when Next runs past the playlist's end, which stops the music.
bool step_plays(int32_t from, int32_t to) { return to != from && MIDIPLAYING == 1 && (to > 0 || N == 4); }

// Step E: a button; for Stop, Next, Last and Redo the song position moves.
void button_step() {
    SEL_B[N] = 1;
    if (N != 1 && N != 3 && N != 4 && N != 8) return;
    if (MIDIPLAYING == 1) {
        SEL_B[1] = 1;
        SEL_B[0] = 1;
        if (N == 1) {
            SEL_B[0] = 0;
            MIDIPLAYING = 0;
            STOPMID();
        }
    }
    // The song that Next or Last starts below is known now: told of it, the
    // song device can read its instruments in while the pressed buttons show.
    if (const int32_t to = moved(SONG, N); step_plays(SONG, to)) media::expect_song(text::str(ORDER[to]));
    NANO();
    SEL_B[1] = 0;
    SEL_B[N] = 0;
    const int32_t s = ORDER[SONG];
    if (MIDIPLAYING == 1) {
        SEL_B[8 + s] = 1;
        PLAYED[s - 1] = 1;
    } else if (SEL_B[8 + s] == 2) {
        SEL_B[8 + s] = static_cast<uint8_t>(PLAYED[s - 1]);
    }
    LASTSONG = SONG;
    SONG = moved(SONG, N);
    if (step_plays(LASTSONG, SONG)) PLAYMID(text::str(ORDER[SONG]));
    if (SONG == 0 && N == 3 && MIDIPLAYING == 1) {
        // the end of the playlist
        STOPMID();
        SEL_B[1] = 1;
        NANO();
        SEL_B[0] = 0;
        SEL_B[1] = 0;
        MIDIPLAYING = 0;
        for (int32_t k = 0; k < 35; ++k) {
            PLAYED[k] = 0;
            SEL_B[9 + k] = 0;
        }
        PLAYWAV("shing");
    }
    SEL_B[8 + ORDER[SONG]] = 2;
    SEL_LDESC = -1;
}

// Step F: a song tile.
void tile_step() {
    for (int32_t k = 1; k <= 35; ++k) {
        if (SEL_B[8 + k] != 2) continue;
        if (MIDIPLAYING == 1) {
            SEL_B[8 + k] = 1;
            PLAYED[k - 1] = 1;
        } else {
            SEL_B[8 + k] = static_cast<uint8_t>(PLAYED[k - 1]);
        }
    }
    SONG = 0;
    for (int32_t p = 0; p <= 34; ++p)
        if (ORDER[p] == N - 8) SONG = p;
    // the current song's tile: the clicked one, or, when no position holds
    // that song, the song at position 0
    SEL_B[8 + ORDER[SONG]] = 2;
    SEL_LDESC = -1;
    if (MIDIPLAYING == 1) PLAYMID(text::str(ORDER[SONG]));
}

void command() {
    if (N == 2) {  // Name
        SEL_B[2] = 1;
        DIDSHUFFLE = 1;
        NANO();
        std::string name = SEL_DESC[8 + ORDER[SONG]];
        ASKNAME("Name this Song:", name);
        if (name.empty()) name = playlist::default_name();
        SEL_DESC[8 + ORDER[SONG]] = name;
    }
    if (N == 8) confirmed_change("Okay to reset marks", playlist::reset, "Playlist Reset!");        // Redo
    if (N == 5) confirmed_change("OKAY to shuffle list", playlist::shuffle, "Playlist shuffled!");  // Rand
    if (N == 0) {                                                                                   // Play
        if (MIDIPLAYING == 1) {
            SEL_B[1] = 1;
            NANO();
            SEL_B[1] = 0;
        }
        MIDIPLAYING = 1;
        PLAYMID(text::str(ORDER[SONG]));
    }
    if (N <= 8) button_step();
    if (N >= 9 && N <= 43) tile_step();
    if (N == 7) {  // Icon
        NANO();
        platform::current().minimise();
        SEL_B[7] = 0;
    }
}

void inner_cycle() {
    for (;;) {
        GETUKEY();
        if (K == "MD") K = item_token(3);
        if (K.size() == 1 && std::string("PSNLREI").find(K) != std::string::npos) glide(K);
        if (K.size() == 2 && K[0] == '[') {
            N = static_cast<unsigned char>(K[1]);
            if (N < SELNO) command();
        }
        if (K == "*ES" || K == item_token(6) || DIDSHUFFLE != 0) return;
    }
}

}  // namespace

void core::main_items() {
    TR16(22, 12, "_1play _1stop _1name");
    TR16(22, 14, "_1next _1last _1rand");
    TR16(22, 16, "_1exit _1icon _1redo");
    for (int32_t r = 0; r <= 4; ++r)
        for (int32_t c = 0; c <= 6; ++c) TR16(22 + c, 20 + r, "_2");
}

void core::main_loop() {
    while (GOODBYE != 1) {
        build_screen();
        inner_cycle();
        playlist::write();
        if (DIDSHUFFLE == 2 && MIDIPLAYING == 1) {
            STOPMID();
            MIDIPLAYING = 0;
        }
        if (DIDSHUFFLE == 0) {
            SEL_B[6] = 1;
            NANO();
            QUESYN("Ready To Leave Us So Soon");
            if (K == "Y") GOODBYE = 1;
        }
        DIDSHUFFLE = 0;
    }
    SHUTDOWN();
}
