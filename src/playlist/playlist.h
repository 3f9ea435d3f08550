// SPDX-License-Identifier: GPL-2.0-or-later
// The playlist and its two files, playlist.dat and playname.dat.
#pragma once

#include <string>

namespace playlist {
// Takes the lock on the playlist this copy plays, held to the program's end;
// a second copy on it ends here (with 1, after its box). make takes it too.
void hold();
void make();           // creates both files with defaults if either is missing
void write_default();  // writes both files with the default contents
void read();
void write();
void reset();
void shuffle();
std::string default_name();
}  // namespace playlist
