// Program start-up, shutdown and the main command loop.
#pragma once

#include <cstdint>
#include <string>

// The entry sequence: credits box, run mode, start-up, main command loop.
// Returns only when the program ends without the shutdown procedure.
namespace core {
void entry();
}  // namespace core

void GETPROGNAME();
void STARTUP();
// Releases what start-up made, closes the song devices and ends the program
// with the exit code (0, or 1 after a fatal error of the internal file store).
[[noreturn]] void SHUTDOWN(int32_t code = 0);

// The file the internal file container is read from and written to.
namespace core {
std::string prog_file();
}  // namespace core

// An unhandled failure: a message box with the three-digit error number,
// then the program ends (without SHUTDOWN, exit code 1).
namespace core {
[[noreturn]] void fatal(int32_t number);
// The same, with a text of its own (file failures of the internal store).
[[noreturn]] void fatal_text(const std::string& text);
}  // namespace core

// 1 while the playlist in memory is one read whole from its files: set by
// every frame (frames run only after the main loop has read the playlist),
// cleared by a fatal error.
namespace core { extern int32_t playlist_live; }
// A forced end: a termination signal (its number) or the lost display (0).
// Saves the playlist as the leave question's yes does, when core::playlist_live is
// 1, closes the song devices and ends the program with the signal's status,
// or with exit code 1 for the lost display. Never returns.
namespace core {
[[noreturn]] void forced_end(int32_t sig);
}  // namespace core

// Draws the main screen's nine buttons and 35 song tiles, which registers
// them as items 0 to 43.
namespace core {
void main_items();
}  // namespace core

// The main command loop (never returns; it ends through SHUTDOWN).
namespace core {
[[noreturn]] void main_loop();
}  // namespace core
