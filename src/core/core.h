// Program start-up, shutdown and the main command loop.
#pragma once

#include <cstdint>
#include <string>

// The entry sequence: credits box, run mode, start-up, main command loop.
// Returns only when the program ends without the shutdown procedure.
void ENTRY();

void GETPROGNAME();
void STARTUP();
// Releases what start-up made, closes the song devices and ends the program
// with the exit code (0, or 1 after a fatal error of the internal file store).
[[noreturn]] void SHUTDOWN(int32_t code = 0);

// The file the internal file container is read from and written to.
std::string PROGFILE();

// An unhandled failure: a message box with the three-digit error number,
// then the program ends (without SHUTDOWN, exit code 1).
[[noreturn]] void FATAL(int32_t number);
// The same, with a text of its own (file failures of the internal store).
[[noreturn]] void FATALTEXT(const std::string& text);

// 1 while the playlist in memory is one read whole from its files: set by
// every frame (frames run only after the main loop has read the playlist),
// cleared by a fatal error.
extern int32_t PLAYLISTLIVE;
// A forced end: a termination signal (its number) or the lost display (0).
// Saves the playlist as the leave question's yes does, when PLAYLISTLIVE is
// 1, closes the song devices and ends the program with the signal's status,
// or with exit code 1 for the lost display. Never returns.
[[noreturn]] void FORCEDEND(int32_t sig);

// Draws the main screen's nine buttons and 35 song tiles, which registers
// them as items 0 to 43.
void MAINITEMS();

// The main command loop (never returns; it ends through SHUTDOWN).
[[noreturn]] void MAINLOOP();
