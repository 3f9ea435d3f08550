// SPDX-License-Identifier: GPL-2.0-or-later
// The song device and the wave sounds on Windows: the multimedia system's
// own command-string interface and wave-sound call. The multimedia library
// is looked up when first needed, in the copy the system has; without it
// every command answers with the empty text and no sound plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win32 {

// Sends a command text unchanged to the song device ("open 1.mid alias
// mid", "play mid", "status mid position", "close mid"); returns the reply
// (at most 255 characters), the empty text when the command fails.
std::string mci_send(const std::string& command);
// The same, telling whether the command succeeded (the reply of a command
// that succeeds may be empty).
bool mci_send_ok(const std::string& command, std::string& reply);
// Plays a wave file to its end. For a file that cannot be played the system
// plays its default sound instead.
void play_sound(const std::string& file);
// The same for a wave file already read into memory.
void play_sound_memory(const std::vector<uint8_t>& wave);
// Is the multimedia system there?
bool multimedia_present();
// The library the calls are looked up in ("winmm.dll"); set before the
// first call, for the tests of a system without one.
void set_multimedia_library(const std::string& name);

}  // namespace win32
