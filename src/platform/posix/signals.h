// SPDX-License-Identifier: GPL-2.0-or-later
// Termination signals (SIGTERM, SIGINT, SIGHUP) while the jukebox's window is
// open: the handler only notes the signal; the frame tick and the boxes see
// it and end the program in order.
#pragma once

#include <cstdint>

namespace signals {
// A write to a pipe or socket whose reader has gone (standard error, say)
// fails with EPIPE from now on, instead of ending the program unseen.
void ignore_broken_pipe();
// Catches the three signals from now on (and ignores SIGPIPE).
void catch_all();
// The number of the first signal caught, or 0.
int32_t pending();
// Blocks the calling thread until a signal has been caught since catch_all
// (at once when one has been already). For a thread that wakes a wait
// which a signal does not interrupt.
void wait_caught();
// Ends the program with the status of the signal: the run's private folder
// is removed, the signal's default action restored and the signal raised
// again. Never returns.
[[noreturn]] void raise_signal(int32_t sig);
}  // namespace signals
