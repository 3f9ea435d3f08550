// The ends of the program: the shutdown procedure, the fatal reports and the
// forced end. A low floor of its own: the internal file store, the playlist
// and the frame tick end the program through it without reaching up to the
// start-up or the main loop. It uses only the program-wide state, the screen's
// clearing and the platform.
#pragma once

#include <cstdint>
#include <string>

// Releases what start-up made, closes the song devices and ends the program
// with the exit code (0, or 1 after a fatal error of the internal file store).
[[noreturn]] void SHUTDOWN(int32_t code = 0);

// An unhandled failure: a message box with the three-digit error number,
// then the program ends (without SHUTDOWN, exit code 1).
namespace core {
[[noreturn]] void fatal(int32_t number);
// The same, with a text of its own (file failures of the internal store).
// After the box the playlist is saved, as a forced end saves it: a song
// that cannot be unpacked loses no mark and no position.
[[noreturn]] void fatal_text(const std::string& text);
// Saves the playlist as the leave question's yes does, when
// core::playlist_live is 1 (and clears it: a failed save ends the program
// with its own report, once).
void save_session();
}  // namespace core

// 1 while the playlist in memory is one read whole from its files: set by
// every frame (frames run only after the main loop has read the playlist),
// cleared by a fatal error.
namespace core { extern int32_t playlist_live; }

// A forced end: a termination signal (its number) or the lost display (0).
// Saves the playlist (save_session), closes the song devices and ends the
// program with the signal's status, or with exit code 1 for the lost display. Never returns. The entry sequence
// names the save (set_forced_end_save) and hands this end to the platform.
namespace core {
[[noreturn]] void forced_end(int32_t sig);
void set_forced_end_save(void (*save)());
}  // namespace core
