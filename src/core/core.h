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

// Draws the main screen's nine buttons and 35 song tiles, which registers
// them as items 0 to 43.
void MAINITEMS();

// The main command loop (never returns; it ends through SHUTDOWN).
[[noreturn]] void MAINLOOP();
