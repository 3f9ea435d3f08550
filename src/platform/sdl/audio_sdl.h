// SPDX-License-Identifier: GPL-2.0-or-later
// The one audio output: an SDL audio device at 44,100 Hz, signed 16-bit
// stereo, whose callback asks the synthesiser for its share of the output and
// mixes the current wave sound over it. SDL's own environment settings
// (SDL_AUDIODRIVER, SDL_DISKAUDIOFILE, SDL_DISKAUDIODELAY) are honoured; when
// no real device can be opened the output falls back to SDL's dummy driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// Frames of the device's buffer: one callback's share (11.6 ms), which sets
// how soon a command is heard. The synthesiser does not render by the
// period: its song device renders ahead in longer blocks on a thread of its
// own and the callback copies its share. 256 frames (5.8 ms) are late now
// and then on a loaded machine; each period also costs the system a
// wake-up of the audio thread.
constexpr int kFrames = 512;

// Fills `frames` interleaved stereo frames at `out`; runs on the audio thread
// with the device locked.
using Render = void (*)(int16_t* out, int frames);

// Opens the output (false when not even the dummy driver works). Calling it
// again while open does nothing.
bool open();
// Stops the callback and closes the output and SDL's audio subsystem.
void close();
// Open, or resting.
bool is_open();

// A jukebox at rest keeps no sound stream running: once the output has been
// plain silence for kRestAfter, rest_when_silent closes the device (its
// thread, and the sound server's work for it, stop), and wake opens it again
// for the next song or sound; play_sound wakes it itself. The disk driver
// never rests: its output is a file, which opening again would start anew.
constexpr int64_t kRestAfter = 2 * kRate;
void rest_when_silent();
// False when the device cannot be opened again (then the output is closed).
bool wake();
bool resting();
// Name of the SDL audio driver in use ("" when closed).
std::string driver();

// The device lock: while held the callback does not run. Everything that
// changes what the callback touches (the renderer, the synthesiser's players)
// is done under it.
void lock();
void unlock();
struct Locked {
    Locked() { lock(); }
    ~Locked() { unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// The synthesiser's renderer (nullptr: silence). Takes the lock itself.
void set_render(Render r);
// Gives the calling thread the priority SDL gives the callback's thread, for
// a thread the callback may wait on.
void take_callback_priority();

// Converts a wave file to the output format. False when SDL cannot read it.
bool load_wave(const std::string& file, std::vector<int16_t>& out);
// The same for a wave file held in memory.
bool load_wave(const std::vector<uint8_t>& wave, std::vector<int16_t>& out);
// Plays interleaved stereo samples mixed over the synthesiser and returns
// once they have been handed to the device. The wait is bounded by the
// sound's own length plus a margin, so a stalled device never hangs the
// caller. Returns at once when the output is closed.
void play_sound(std::vector<int16_t> samples);

// Frames the callback has handed to the device since it was last opened
// (kept after close).
int64_t frames_played();

}  // namespace audio
