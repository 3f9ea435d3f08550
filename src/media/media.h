// Songs, sound effects and pictures, and the multimedia command layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void PLAYMID(std::string number);
void STOPMID();
void PLAYWAV(std::string name);
void LOADBMP(std::string name);

// Starts the audio output and loads the soundfont in the background.
namespace media {
void init();
// Stops any song and sound and frees the synthesiser and the audio output.
// Safe to call twice, and without media::init.
void shutdown();
// Chooses the soundfont the next media::init loads; "" (the default) takes
// the system's General MIDI soundfont from /usr/share/sounds/sf2.
void set_sound_font(const std::string& file);
}  // namespace media

// The multimedia command interface: one command text in, the reply text out
// (at most 255 characters; empty on any failure).
namespace media {
std::string mci_send(const std::string& command);
// Plays a wave file to its end (synchronous). For a file that cannot be
// played a short default sound is played instead.
void snd_play_sound(const std::string& file);
// The same for a wave file already read into memory (name: what it is
// called, for the record of sounds played).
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

// Every command sent is appended here while set (for the tests).
namespace media { extern std::vector<std::string>* mci_log; }
// Every wave file played is appended here while set (for the tests).
namespace media { extern std::vector<std::string>* wav_log; }

// Hooks of the tests into the soundfont loader, which runs on a thread of
// its own.
namespace media {
// While held, the loader finishes its work but does not report it: the
// soundfont counts as still loading. Applies to the loader running now and
// to the next media::init's.
void hold_loader(bool hold);
// Waits (at most 20 seconds) until the loader has loaded the soundfont, or
// failed, and has carried out the open song's instrument list, then brings
// the song device up to date. False when it had not.
bool settle();
// How many instruments are loaded for the open song.
size_t song_instruments();
}  // namespace media
