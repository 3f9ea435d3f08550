// SPDX-License-Identifier: GPL-2.0-or-later
// The ends of the program: the shutdown procedure and the fatal reports. A
// low floor of its own: the internal file store, the playlist and the frame
// tick end the program through it without reaching up to the start-up or the
// main loop. It uses only the program-wide state, the screen's clearing, the
// text routines and the platform. The forced end of a signal or a lost
// display (platform::forced_end) sits above the playlist, in forced_end.cpp.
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
// with its own report, once). It is defined beside the forced end, in
// forced_end.cpp, above the playlist whose save it calls: the store's
// reports reach it by its name here, as the platform reaches the forced end.
void save_session();
}  // namespace core

// 1 while the playlist in memory is one read whole from its files: set by
// every frame (frames run only after the main loop has read the playlist),
// cleared by a fatal error. The forced end saves the playlist only then.
namespace core {
extern int32_t playlist_live;
}

// Closes the song and the sound and stops the song device. The ends speak
// to the device directly: they sit below the song procedures.
namespace core {
void close_songs();
}  // namespace core
