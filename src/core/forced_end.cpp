// SPDX-License-Identifier: GPL-2.0-or-later
// The ends that save the session: the store's fatal reports (fatal_text),
// and the forced end of a termination signal (its number) or the lost
// display (0), met by the platform or by a frame. Both write the playlist as
// the leave question's yes does, when core::playlist_live is 1
// (save_session); the forced end then closes the song devices and ends the
// program with the signal's status, or with exit code 1 for the lost
// display. They sit above the playlist, whose save they call, and below the
// frame tick: the store reaches them by their names in shutdown.h and the
// platform by its name in platform.h, as the system reaches main.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/shutdown.h"
#include "platform/platform.h"
#include "playlist/playlist.h"

void core::save_session() {
    if (core::playlist_live != 1) return;
    core::playlist_live = 0;  // a failed save ends with its own report, once
    playlist::write();
}

void core::fatal_text(const std::string& text) {
    platform::current().message_box(text, "ERROR");
    // the report is the store's: the playlist in memory is whole, and its
    // folder is usually on another disk than the one that failed
    core::save_session();
    platform::current().songs().stop();
    platform::end_program(1);
}

void platform::forced_end(int32_t sig) {
    // Only one thread ends the program; one that comes second waits for it.
    static std::atomic<bool> ending{false};
    static thread_local bool mine = false;
    if (ending.exchange(true)) {
        if (mine) platform::current().end_by_signal(sig);  // a failure inside the end itself
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    mine = true;
    // the headless platform ends the program by an exception: the next run
    // in the same process may end again
    struct Again {
        ~Again() { mine = false, ending = false; }
    } again;
    core::save_session();
    core::close_songs();
    if (sig != 0) {
        platform::current().set_cursor(Cursor::Arrow);
        platform::current().close_window();
    }
    platform::current().end_by_signal(sig);
    std::abort();  // not reached: end_by_signal never returns
}
