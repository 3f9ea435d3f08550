// SPDX-License-Identifier: GPL-2.0-or-later
// Songs, sound effects and pictures, and the multimedia command layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void PLAYMID(std::string number);
void STOPMID();
void PLAYWAV(std::string name);
void LOADBMP(std::string name);

// The song device of the platform in use (platform/song_device.h).
namespace media {
// Makes the song device ready: songs are then found in the program's
// private folder (or, in a development run, the current folder); the real
// device starts loading its soundfont in the background.
void init();
// Tells the song device which song PLAYMID starts next (the song number as
// decimal text), while the song before it still plays, when the device can
// get ready for it: the song is extracted for the device to read and wiped
// again.
void expect_song(const std::string& number);
// Closes any song and stops the device. Safe to call twice, and without
// media::init.
void shutdown();
}  // namespace media

// The multimedia command interface: one command text in, the reply text out
// (at most 255 characters; empty on any failure).
namespace media {
std::string mci_send(const std::string& command);
// Plays a wave file to its end (synchronous). For a file that cannot be
// played a short default sound is played instead.
void snd_play_sound(const std::string& file);
// The same for a wave file already read into memory (name: what it is
// called).
void snd_play_sound_memory(const std::string& name, const std::vector<uint8_t>& wave);
// Loads a picture file and draws it by copy at (0, 0) of the current drawing
// surface, clipped. False when the file cannot be read as a picture.
bool load_picture(const std::string& file);
}  // namespace media

// Reads a whole file of at most max_bytes; false when it cannot be read or
// is larger.
namespace media {
bool read_media_file(const std::string& name, std::vector<uint8_t>& out, size_t max_bytes);
}  // namespace media
