// SPDX-License-Identifier: GPL-2.0-or-later
// The text window of the packaging and listing runs: the terminal.
#pragma once

#include <cstdint>
#include <string>

// Writes one line to standard output.
namespace terminal {
void line(const std::string& line);
// Waits for Enter on standard input; returns at once when there is no input
// (end of file or no terminal), so a scripted run never hangs.
void wait_key();
// The credits box in the terminal: shows the lines and the buttons, reads an
// answer. Enter (or the end of the input) gives 1, a button's number or
// initial gives that button, Escape or "q" gives 0.
int32_t credits(const std::string& text, const std::string& buttons);
}  // namespace terminal
