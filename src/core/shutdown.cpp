// The ends of the program: shutdown, fatal reports and the forced end.
#include "core/shutdown.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/globals.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "screen/screen.h"
#include "text/text.h"

namespace {
void (*g_forced_end_save)() = nullptr;

// Closes the song and the sound and stops the song device. The ends speak
// to the device directly: they sit below the song procedures.
void close_songs() {
    platform::SongDevice& songs = platform::current().songs();
    songs.send("close mid");
    songs.send("close wav");
    songs.stop();
}
}  // namespace

void core::set_forced_end_save(void (*save)()) { g_forced_end_save = save; }

void SHUTDOWN(int32_t code) {
    CLR();
    for (int32_t i = 0; i <= MAXDC; ++i) {
        gfx::release_surface(NEWDC[i]);
        NEWDC[i] = BMPDC[i] = OLDDC[i] = 0;
    }
    close_songs();
    platform::current().set_cursor(Cursor::Arrow);
    platform::current().close_window();
    platform::end_program(code);
}

int32_t core::playlist_live = 0;

void core::forced_end(int32_t sig) {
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
    close_songs();
    if (sig != 0) {
        platform::current().set_cursor(Cursor::Arrow);
        platform::current().close_window();
    }
    platform::current().end_by_signal(sig);
    std::abort();  // not reached: end_by_signal never returns
}

void core::fatal(int32_t number) {
    core::playlist_live = 0;
    std::string n = text::str(number);
    while (n.size() < 3) n = "0" + n;
    std::string why;
    switch (number) {
        case 62:
            why = "playlist.dat or playname.dat is damaged: it ends too soon, or is no plain file of at most "
                  "1 MiB.\rRemove both files to start with a fresh playlist.";
            break;
        case 47:
            why = "playlist.dat holds a field that is not a number.\rRemove playlist.dat and playname.dat to start "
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

void core::save_session() {
    if (core::playlist_live != 1) return;
    core::playlist_live = 0;  // a failed save ends with its own report, once
    if (g_forced_end_save) g_forced_end_save();
}

void core::fatal_text(const std::string& text) {
    platform::current().message_box(text, "ERROR");
    // the report is the store's: the playlist in memory is whole, and its
    // folder is usually on another disk than the one that failed
    core::save_session();
    platform::current().songs().stop();
    platform::end_program(1);
}
