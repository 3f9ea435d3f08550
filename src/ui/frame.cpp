// SPDX-License-Identifier: GPL-2.0-or-later
// One frame of the user interface: key, events and song end, pace, mouse,
// sparkles, item tokens, redraws, sprites, and the frame shown.
#include <cstdlib>

#include "core/shutdown.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/keyqueue.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "text/text.h"
#include "ui/ui.h"

namespace {

// The numeric value of a reply, truncated toward zero (0 for no number).
int32_t reply_value(const std::string& reply) {
    const char* s = reply.c_str();
    while (*s == ' ') ++s;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// A song name drawn as it is written, after its colour code, cut to the
// width of its field.
std::string name_field(const std::string& name, int32_t width) {
    const size_t cells = width > 0 ? static_cast<size_t>(width) : 0;
    const std::string cut = name.substr(0, cells);
    return screen::literal16(cut, true) + std::string(cells - cut.size(), ' ');
}

std::string two_digits(int32_t n) {
    std::string s = text::str(n);
    return s.size() < 2 ? "0" + s : s;
}

// The frame's pace in milliseconds.
constexpr int32_t kFrameMs = 50;

// Set while a wait for a key runs its second and later frames: between two
// of them nothing but the frames themselves runs, so whatever the one
// before drew is on the screen already.
bool g_key_wait = false;

struct KeyWait {
    KeyWait() { g_key_wait = true; }
    ~KeyWait() { g_key_wait = false; }  // also when a frame ends the program
    KeyWait(const KeyWait&) = delete;
    KeyWait& operator=(const KeyWait&) = delete;
};

// Whether, in a wait for a key, this frame and every one after it would show
// and change nothing but the sparkle timer until an event comes: no key
// waits, no sparkle lives or waits to appear, and the window shows. The
// labels, glyphs and the description line were brought up to date by the
// frame before, for the pointer where it stands; that the pointer, the
// presses and the song device stay still is the platform's to tell.
bool still_frames_ahead() {
    if (!g_key_wait || !K.empty() || keyq::count() != 0 || platform::current().minimised()) return false;
    for (int32_t i = 0; i < 256; ++i)
        if (SPARK_S[i] != 0) return false;
    return true;
}

// Sleeps until the next event instead of running the still frames, when the
// platform can; false when it cannot, and nothing has happened. The frame
// then takes the place of the frame that would have handled that event: the
// sparkle timer has turned once for each still frame left out, and the pace
// goes on from the last of them, so the next frame shows what it would have
// shown, when it would have.
bool sleep_through_still_frames() {
    const int32_t paced = TT;  // where the frame before ended its pace
    if (!platform::current().sleep_until_event(M_X, M_Y)) return false;
    const int32_t now = platform::current().clock_ms();
    // the clock wrapped meanwhile: the pace measures from now, as it does
    // after any wrap
    if (paced > now) return true;
    const int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(paced));
    if (passed <= 0) return true;
    // the still frames ended their paces at paced + 50, + 100 ... before the
    // event; the one whose wait it fell in is this one
    const int32_t left_out = (passed - 1) / kFrameMs;
    SPARK_TIMER = (SPARK_TIMER + left_out) % 2;
    TT = static_cast<int32_t>(static_cast<uint32_t>(paced) + static_cast<uint32_t>(left_out) * kFrameMs);
    return true;
}

}  // namespace

void NANO() {
    // 1. one key
    ui::key_decode();

    // 2. events and the end of the song, waiting while minimised (a button
    // the desktop's media controls press ends the wait, and the frames that
    // carry the press out do not wait)
    core::playlist_live = 1;
    MediaCommand pressed = MediaCommand::None;
    bool sleep = still_frames_ahead();
    for (;;) {
        if (!(sleep && sleep_through_still_frames())) platform::current().wait_event();
        sleep = false;
        const std::string pos = media::mci_send("status mid position");
        const std::string len = media::mci_send("status mid length");
        const int32_t value = reply_value(media::mci_send("status mid position"));
        if (pos == len && value != 0) K = "MD";
        if (pressed == MediaCommand::None) pressed = platform::current().take_media_command();
        if (K == "MD" || pressed != MediaCommand::None || core::media_press == 1 || !platform::current().minimised() ||
            platform::current().pending_signal() != 0)
            break;
    }
    // a termination signal ends the program here, the playlist saved
    if (const int32_t sig = platform::current().pending_signal()) platform::forced_end(sig);

    // 3. pace
    MYDELAY(kFrameMs);

    // 4, 5. the song-end key and Ctrl+Q
    if (K == "*") K = "MD";
    if (K == "^Q") SHUTDOWN();

    // 6, 7. mouse and the press latch
    platform::current().mouse(M_X, M_Y, M_K);
    if (M_K == 0) M_KO = 1;

    // 8 to 10. sparkles start where the pointer moved, every second frame
    SPARK_TIMER = (SPARK_TIMER + 1) % 2;
    int32_t f = 0;
    for (int32_t i = 0; i < 256; ++i)
        if (SPARK_S[i] == 0) f = i + 1;
    if ((M_X != OM_X || M_Y != OM_Y) && f != 0 && SPARK_TIMER == 0) ADDSPARK(M_X, M_Y, 1);

    // 11. a held button is reported once
    if (M_KO == 1 && M_K != 0)
        M_KO = 0;
    else
        M_K = 0;

    // 12, 13. the select action
    if ((K == " " && ASKFLAG == 0) || M_K != 0 || K == "*CR") {
        M_K = 1;
        K = ".1";
    }
    if (platform::current().minimised()) M_K = 0;

    // 14, 15. the item under the pointer
    core::sel_desc_no = 0;
    for (int32_t i = 0; i < SELNO; ++i) {
        const int32_t x0 = 16 * SEL_X[i];
        const int32_t x1 = 16 * (SEL_X[i] + static_cast<int32_t>(SEL_NAME[i].size()) + 1);
        const int32_t y0 = 16 * SEL_Y[i];
        if (M_X >= x0 && M_X < x1 && M_Y >= y0 && M_Y < y0 + 16) {
            SEL_O[i] = 1;
            if (i < 9) LASTHILITE = i;
            if (i > 8 && SONG >= 0 && SONG < 35 && i - 8 != ORDER[SONG]) core::sel_desc_no = i - 8;
            if (M_K != 0) {
                K = std::string("[") + static_cast<char>(i);
                PLAYWAV("click");
            }
        } else {
            SEL_O[i] = 0;
        }
    }

    // A button the desktop's media controls pressed: the click on it, as
    // above, where the main screen shows it among the buttons; under a
    // dialog, whose items are the only ones, it presses nothing.
    if (pressed != MediaCommand::None) {
        const char* label = pressed == MediaCommand::Play   ? "play"
                            : pressed == MediaCommand::Stop ? "stop"
                            : pressed == MediaCommand::Next ? "next"
                                                            : "last";
        for (int32_t i = 0; i < SELNO && i < 9; ++i)
            if (text::lcase(SEL_NAME[i]) == label) {
                K = std::string("[") + static_cast<char>(i);
                PLAYWAV("click");
                core::media_press = 1;
                break;
            }
    }

    // 16. labels and state glyphs that changed
    for (int32_t i = 0; i < SELNO; ++i) {
        if (SEL_O[i] != SEL_LO[i]) {
            if (!SEL_NAME[i].empty()) TR16(SEL_X[i] + 1, SEL_Y[i], "~" + text::str(SEL_O[i]) + SEL_NAME[i]);
            SEL_LO[i] = SEL_O[i];
        }
        if (SEL_B[i] != SEL_LB[i]) {
            TR16(SEL_X[i], SEL_Y[i], std::string(1, static_cast<char>(128 + 4 * SEL_TYPE[i] + SEL_B[i])));
            SEL_LB[i] = SEL_B[i];
        }
    }

    // 17. the description line
    if (core::sel_desc_no != SEL_LDESC) {
        const bool song_ok = SONG >= 0 && SONG < 35 && ORDER[SONG] >= 1 && ORDER[SONG] <= 35;
        if (SELNO > 8) TR16(SEL_DESCX - 2, SEL_DESCY, "~5" + two_digits(SONG + 1));
        if (core::sel_desc_no != 0)
            TR16(SEL_DESCX, SEL_DESCY, "~3" + name_field(SEL_DESC[8 + core::sel_desc_no], SEL_DESCL));
        else if (SELNO > 8 && song_ok)
            TR16(SEL_DESCX, SEL_DESCY, "~4" + name_field(SEL_DESC[8 + ORDER[SONG]], SEL_DESCL));
        SEL_LDESC = core::sel_desc_no;
    }

    // what plays, for the desktop's media controls
    {
        PlayerState now;
        now.playing = MIDIPLAYING != 0;
        if (SONG >= 0 && SONG < 35 && ORDER[SONG] >= 1 && ORDER[SONG] <= 35) {
            now.song = ORDER[SONG];
            now.title = SEL_DESC[8 + ORDER[SONG]];
        }
        platform::current().tell_player(now);
    }

    // 18 to 20. sprites on, frame out, sprites off
    ui::sprite_pass();
    UPDATE();
    POPREGIONS();

    // 21.
    OM_X = M_X;
    OM_Y = M_Y;
}

// Waiting for a key goes frame by frame: the screen stays alive meanwhile.
void GETKEY() {
    core::media_press = 0;
    NANO();
    if (!K.empty()) return;
    const KeyWait wait;
    do {
        NANO();
    } while (K.empty());
}

void GETUKEY() {
    GETKEY();
    for (char& c : K)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}
