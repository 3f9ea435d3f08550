// SPDX-License-Identifier: GPL-2.0-or-later
// Program start-up, shutdown and the main command loop.
#pragma once

#include <cstdint>
#include <string>

#include "state/globals.h"
#include "core/shutdown.h"

// The entry sequence: credits box, run mode, start-up, main command loop.
// Returns only when the program ends without the shutdown procedure.
namespace core {
void entry();
}  // namespace core

void GETPROGNAME();
void STARTUP();
// Draws the main screen's nine buttons and 35 song tiles, which registers
// them as items 0 to 43.
namespace core {
void main_items();
}  // namespace core

// The main command loop (never returns; it ends through SHUTDOWN).
namespace core {
[[noreturn]] void main_loop();
}  // namespace core
